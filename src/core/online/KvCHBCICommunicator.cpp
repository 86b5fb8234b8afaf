/*
 * Starts banking jobs at the HBCI controller, keeps each job's settings and target in the registry
 * under the job id, and passes the controller's reports on to the target. When a job ends, its
 * entry is taken out before the target is told, so the target hears of one end only, followed by
 * communicationFinished. A report whose target no longer exists is dropped. With an orders
 * database set, an order is also written down before it is sent and settled when its outcome is
 * known.
 */
#include "KvCHBCICommunicator.h"

#include "KvCDHBCIProvider.h"
#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOrdersInDoubt.h"
#include "KvKeychainController.h"

#include "KavaroHBCIController.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKKAZ_JobValues.h"

#include "Localization.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>

#include <typeinfo>

namespace {

KvCOnlineCommunicatorBase::Names hbciLogNames() {
  return {QStringLiteral("HBCI Error Logs"),      QStringLiteral("HBCI Logs"),
          QStringLiteral("KvHBCIErrorLog_"),      QStringLiteral("KvHBCICommunicationLog_"),
          QStringLiteral("logHBCIErrors_"),       QStringLiteral("logHBCICommunication_"),
          QStringLiteral("maxCountHBCILogFiles_")};
}

// An absent text and an empty one count as equal, so a user id that was never set matches one that
// is empty.
bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
  return a.value_or(QString()) == b.value_or(QString());
}

}  // namespace

KvCHBCICommunicator::KvCHBCICommunicator(const QString& contextKey)
    : KvCOnlineCommunicatorBase(contextKey, hbciLogNames()) {}

KvCHBCICommunicator::~KvCHBCICommunicator() {
  // Targets are not told any more: the owner is going away with the database.
  const QList<quint64> ids = registry_.jobIDs();
  for (const quint64 id : ids) {
    // The entry is taken before the cancel, so a cancellation reported during that call finds
    // nothing in the registry and reaches no target.
    registry_.take(id);
    hbciManager().cancelJobWithID(id);
  }
}

KavaroHBCIController& KvCHBCICommunicator::hbciManager() const {
  return KavaroHBCIController::defaultHBCIController();
}

void KvCHBCICommunicator::saveCommunicationLogLogErrorError(const QString& log,
                                                            const KvHBCIErrorPtr& logError,
                                                            KvErrorPtr* error) {
  saveLog(log, logError ? std::optional<QString>(logError->logDescription()) : std::nullopt, error);
}

// ---- Queries.

std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>>
KvCHBCICommunicator::updAccountsForHBCIProvider(const KvCDHBCIProvider* provider) const {
  if (!provider) return std::nullopt;
  const QVariant country = provider->valueForKey(QStringLiteral("country_id"));
  // Null texts and an invalid country become nullopt, so a value that is not set stays distinct
  // from an empty text or from country 0.
  const auto text = [](const QString& value) {
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
  };
  return hbciManager().getAccountsForUserIDBankIDAndCountryContextKey(
      text(provider->user_id()), text(provider->bank_id()),
      country.isValid() ? std::optional<qint64>(country.toLongLong()) : std::nullopt, contextKey());
}

bool KvCHBCICommunicator::isBPDAvailableForOnlineSettings(const Settings* settings) const {
  return settings && hbciManager().bpdForOnlineSettings(*settings) != nullptr;
}

bool KvCHBCICommunicator::isUPDAvailableForOnlineSettings(const Settings* settings) const {
  return settings && hbciManager().updForOnlineSettings(*settings) != nullptr;
}

bool KvCHBCICommunicator::isJobSupportedForOnlineSettings(const QString& jobCode,
                                                          const Settings* settings) const {
  return settings && !jobCode.isEmpty() &&
         hbciManager().accountSettingsSupportJob(*settings, jobCode);
}

// ---- Starting jobs.

QString KvCHBCICommunicator::localizedJobNameFor(const KvHBCIJobValues* job) {
  // typeid compares the exact class: a class derived from KvHBCIJobUpdateBpdUpd gets the general
  // name, as does a null job, which the error and order reports below pass.
  const bool parameterData = job && typeid(*job) == typeid(KvHBCIJobUpdateBpdUpd);
  return parameterData
             ? kvp::Localization::localizedString(QStringLiteral("_HBCI_JOB_NAME_BPD_AND_UPD"),
                                                  QStringLiteral("KvCoreLocalizable"),
                                                  QStringLiteral("Bank and user parameter data"))
             : kvp::Localization::localizedString(QStringLiteral("_HBCI_JOB_NAME_UNKNOWN"),
                                                  QStringLiteral("KvCoreLocalizable"),
                                                  QStringLiteral("Banking job"));
}

// Only fills the request; runStart of the base class decides what is called and when. The
// functions for starting and registering capture by reference, so they may be used only until this
// call returns.
std::optional<quint64> KvCHBCICommunicator::start(const std::shared_ptr<Settings>& settings,
                                                  const std::shared_ptr<Target>& target,
                                                  const std::shared_ptr<KvHBCIJobValues>& job,
                                                  bool goOnAfterError, KvErrorPtr* error) {
  StartRequest request;
  request.jobName = localizedJobNameFor(job.get());
  request.complete = settings && target && job;
  const auto& profile = settings ? settings->securityProfile() : nullptr;
  // A security medium counts as the secret by itself. Without one, an absent or empty PIN leaves
  // hasSecret false.
  const bool usesMedium = profile && profile->hbciMedium() != KvHBCISecurityProfile::kMediumNone;
  request.hasSecret = usesMedium || (settings && settings->pin && !settings->pin->isEmpty());
  request.afterError = goOnAfterError ? AfterControllerError::GoOn : AfterControllerError::Stop;
  request.startAtController = [&](KvErrorPtr* converted) {
    KvHBCIErrorPtr hbciError;
    const quint64 id = hbciManager().startJobWithAccountSettingsResultTargetTanDelegateError(
        job, settings, this, this, &hbciError);
    // The id is returned even when an error was set; afterError tells runStart how to treat that
    // case.
    if (hbciError) *converted = KvError::errorWithKvHBCIError(hbciError);
    return id;
  };
  request.registerJob = [&](quint64 id) {
    registerJobIDWithOnlineSettingsAndTarget(id, settings, target);
  };
  request.dropJob = [this](quint64 id) { hbciManager().cancelJobWithID(id); };
  return runStart(request, error);
}

std::optional<quint64> KvCHBCICommunicator::startGettingAccountInformationsForTargetError(
    const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
    KvErrorPtr* error) {
  // Unlike the other two starts, this one goes on after an error of the controller.
  return start(settings, target, std::make_shared<KvHBCIJobUpdateBpdUpd>(), true, error);
}

std::optional<quint64> KvCHBCICommunicator::startBalanceAndTransactionsForTargetJobValuesError(
    const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
    const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& jobValues, KvErrorPtr* error) {
  auto job = std::make_shared<KvHBCIJobStandardAccountSync>();
  // Without values the job keeps what its constructor set.
  if (jobValues) job->setHkkazJobValues(jobValues);
  return start(settings, target, job, false, error);
}

std::optional<quint64> KvCHBCICommunicator::startJobForAccountSettingsTargetJobValuesError(
    const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
    const std::shared_ptr<KvHBCIJobValues>& jobValues, KvErrorPtr* error) {
  return start(settings, target, jobValues, false, error);
}

void KvCHBCICommunicator::registerJobIDWithOnlineSettingsAndTarget(
    quint64 jobID, const std::shared_ptr<Settings>& settings,
    const std::shared_ptr<Target>& target) {
  registry_.registerJob(jobID, settings, target);
}

// ---- Cancelling.

void KvCHBCICommunicator::reportCanceled(quint64 jobID) {
  // A record not settled stays in the database: only the user confirms it.
  orderRecords_.remove(jobID);
  // Taking the entry makes the report happen once: a second call for the same id finds nothing and
  // returns, so callers need not know whether the job has already reported its end.
  const auto entry = registry_.take(jobID);
  if (!entry) return;
  if (const auto target = entry->target.lock()) {
    target->jobCanceledWithJobID(jobID);
    target->communicationFinished();
  }
}

bool KvCHBCICommunicator::cancelJobWithID(quint64 jobID) {
  if (jobID == 0) return false;
  // The result is the controller's answer. If it does not find the job, the registry entry stays
  // as it is and the target is not told.
  const bool found = hbciManager().cancelJobWithID(jobID);
  // A running job reported its cancellation during the call; a queued one was removed without
  // a report, and its target still waits for the end.
  if (found) reportCanceled(jobID);
  return found;
}

bool KvCHBCICommunicator::cancelAllJobs() {
  bool all = true;
  // Works on a list of ids taken beforehand, because each cancel can remove entries from the
  // registry. A job that cannot be cancelled does not stop the loop, it only turns the result to
  // false; with no jobs the result is true.
  const QList<quint64> ids = registry_.jobIDs();
  for (const quint64 id : ids)
    if (!cancelJobWithID(id)) all = false;
  return all;
}

void KvCHBCICommunicator::cancelOtherJobsOfUser(const Settings& refused) {
  const QList<quint64> ids = registry_.jobIDs();
  for (const quint64 id : ids) {
    // Looked up afresh in each round, since a target told in an earlier round may have changed the
    // registry. The entry and its settings are not used after the cancel below, which may remove
    // them.
    const auto* entry = registry_.find(id);
    if (!entry || !entry->settings) continue;
    const Settings& other = *entry->settings;
    // User, bank and country must all match, so a job with the same user id at another bank is
    // left running.
    if (!sameOptionalText(other.user_id, refused.user_id) ||
        !sameOptionalText(other.bank_id, refused.bank_id) ||
        !sameOptionalText(other.country, refused.country))
      continue;
    // The queue already dropped its waiting jobs of this user without a report.
    hbciManager().cancelJobWithID(id);
    // Has no effect if the cancel above already reported this job.
    reportCanceled(id);
  }
}

// ---- The controller's reports.

void KvCHBCICommunicator::jobFinishedSuccessfullyWithResultLogJobID(
    const std::shared_ptr<KvHBCIResultObject>& result, const QString& log, quint64 jobID) {
  // Drops only the link from the job to its record. The outcome has to be reported before this
  // point, because jobOrderOutcomeKnownJobID finds the record through that link.
  orderRecords_.remove(jobID);
  const auto entry = registry_.take(jobID);
  // A successful job is logged only with both switches on, whereas a failed one needs just the
  // error switch and a cancelled one just the switch for complete communication. The log is saved
  // even when the job has no entry.
  if (logHBCICompleteCommunication() && logHBCIErrors())
    saveCommunicationLogLogErrorError(log, nullptr, nullptr);
  if (!entry) return;
  if (const auto target = entry->target.lock()) {
    target->jobFinishedSuccessfullyWithResultJobID(result, jobID);
    target->communicationFinished();
  }
}

void KvCHBCICommunicator::jobProgressUpdateLogJobID(float progress, const QString&, quint64 jobID) {
  // Only looked up, not taken: the job is still running and its end must find the entry.
  const auto* entry = registry_.find(jobID);
  if (!entry) return;
  if (const auto target = entry->target.lock()) target->jobProgressUpdateJobID(progress, jobID);
}

void KvCHBCICommunicator::jobEndedWithErrorLogResultJobID(
    const KvHBCIErrorPtr& error, const QString& log,
    const std::shared_ptr<KvHBCIResultObject>& result, quint64 jobID) {
  KvErrorPtr converted = KvError::errorWithKvHBCIError(error);
  // The target gets an error object even when the controller gave none; the general job name then
  // serves as its description.
  if (!converted)
    converted = KvError::errorWithTitleDescription(QString(), localizedJobNameFor(nullptr));
  if (logHBCIErrors()) saveCommunicationLogLogErrorError(log, error, &converted);
  orderRecords_.remove(jobID);
  const auto entry = registry_.take(jobID);
  if (!entry) return;
  const bool refused = error && error->domain() == QStringLiteral("AuthenticationError");
  // The refused password leaves the keychain before the target is told, so a target that starts a
  // new job at once does not find it there again.
  if (refused && entry->settings) {
    const Settings& settings = *entry->settings;
    KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(
        settings.user_id.value_or(QString()), settings.bank_id.value_or(QString()),
        settings.country.value_or(QString()));
  }
  if (const auto target = entry->target.lock()) {
    target->jobEndedWithErrorResultJobID(converted, result, jobID);
    target->communicationFinished();
  }
  // Comes last, after this job's own target has heard of its end. The entry was taken out of the
  // registry, so this job is not among those cancelled here, and its settings stay valid while the
  // registry changes.
  if (refused && entry->settings) cancelOtherJobsOfUser(*entry->settings);
}

void KvCHBCICommunicator::jobWasCanceledWithJobIDCommunicationLog(quint64 jobID,
                                                                  const QString& log) {
  if (logHBCICompleteCommunication()) saveCommunicationLogLogErrorError(log, nullptr, nullptr);
  reportCanceled(jobID);
}

bool KvCHBCICommunicator::acceptAuthenticationChallenge(const QString&) { return false; }

bool KvCHBCICommunicator::jobOrderWillBeSentJobID(quint64 jobID) {
  // Without an orders database nothing is written down and the answer is true. With one, true
  // means that a record of the order exists before it is sent.
  if (!ordersDatabase_) return true;
  const auto* entry = registry_.find(jobID);
  const auto target = entry ? entry->target.lock() : nullptr;
  KvCOrdersInDoubt::Order order =
      target ? target->orderInDoubtForJobID(jobID) : KvCOrdersInDoubt::Order();
  // An order its starter does not describe is still written down, as the bank's job on the
  // account.
  if (order.what.isEmpty()) order.what = localizedJobNameFor(nullptr);
  if (order.from.isEmpty() && entry && entry->settings)
    order.from = entry->settings->account_id.value_or(QString());
  // If the same job announces an order again, the id of its earlier record is passed along; the
  // first time there is none, and the id that record returns is remembered below.
  if (order.id.isEmpty()) order.id = orderRecords_.value(jobID);
  order.sentAt = QDateTime::currentDateTime();
  const QString id = KvCOrdersInDoubt::record(*ordersDatabase_, order);
  // No id means that the order could not be written down, so the answer is false and no link is
  // kept.
  if (id.isEmpty()) return false;
  orderRecords_.insert(jobID, id);
  return true;
}

void KvCHBCICommunicator::jobOrderOutcomeKnownJobID(quint64 jobID) {
  // Taking the id makes a second report for the same job settle nothing. If settling fails, this
  // is only logged: the link is gone, and the order can stay listed as in doubt.
  const QString id = orderRecords_.take(jobID);
  if (ordersDatabase_ && !id.isEmpty() && !KvCOrdersInDoubt::settle(*ordersDatabase_, id))
    qWarning() << "The settled order could not be taken off the orders in doubt";
}

bool KvCHBCICommunicator::tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
    const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
    std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
    quint64 jobID) {
  // A living target receives both callbacks and its answer is returned. Without an entry or target
  // neither callback is called and the result is false.
  const auto* entry = registry_.find(jobID);
  if (const auto target = entry ? entry->target.lock() : nullptr)
    return target
        ->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
            challenge, hhdUcChallengeData, std::move(action), std::move(cancelAction), jobID);
  KvError::errorWithTitleDescription(
      QStringLiteral("Missing HBCI Delegate"),
      QStringLiteral("There is no target implementing the KvCHBCICommunicatorTargetProtocol! "
                     "Missing the \"presentTANChallengeGUIForOpticalChallenge\" method! "
                     "Returning nil TAN\u2026"));
  return false;
}
