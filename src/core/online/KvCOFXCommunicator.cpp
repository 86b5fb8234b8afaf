/*
 * Passes OFX jobs from a database to the controller and brings the controller's reports back to
 * whoever started them. A start method fills a StartRequest whose callbacks start, register or
 * drop the job, and the base class's runStart works through it. From then on the registry entry
 * stands for the job: progress only looks it up, while an end takes it out before the target is
 * called. Whichever end arrives first therefore reports, and a later one for the same ID finds no
 * entry. Targets are locked from weak pointers, so a destroyed target simply receives no call.
 */
#include "KvCOFXCommunicator.h"

#include "KvCDOFXProvider.h"
#include "KvCOFXCommunicatorTargetProtocol.h"
#include "KvKeychainController.h"

#include "KavaroOFXController.h"
#include "KvOFXAccount.h"
#include "KvOFXJob.h"
#include "KvOFXJobGetFIProfileAndAccounts.h"
#include "KvOFXUserSettings.h"

namespace {

// The texts fill the fields of Names by position, so their order has to follow the declaration of
// that struct.
KvCOnlineCommunicatorBase::Names ofxLogNames() {
  return {QStringLiteral("OFX Error Logs"),      QStringLiteral("OFX Logs"),
          QStringLiteral("KvOFXErrorLog_"),      QStringLiteral("KvOFXCommunicationLog_"),
          QStringLiteral("logOFXErrors_"),       QStringLiteral("logOFXCommunication_"),
          QStringLiteral("maxCountOFXLogFiles_")};
}

}  // namespace

KvCOFXCommunicator::KvCOFXCommunicator(const QString& contextKey, KavaroOFXController* controller)
    : KvCOnlineCommunicatorBase(contextKey, ofxLogNames()), controller_(controller) {}

KvCOFXCommunicator::~KvCOFXCommunicator() {
  // The IDs are copied first because take() changes the registry during the loop. Each entry goes
  // before its job is cancelled, so a cancellation reported back during that call finds nothing to
  // pass on to a target.
  const QList<quint64> ids = registry_.jobIDs();
  for (const quint64 id : ids) {
    registry_.take(id);
    if (controller_) controller_->cancelJobWithID(id);
  }
}

void KvCOFXCommunicator::saveCommunicationLogLogErrorError(const QString& log,
                                                           const KvOFXErrorPtr& logError,
                                                           KvErrorPtr* error) {
  saveLog(log, logError ? std::optional<QString>(logError->logDescription()) : std::nullopt, error);
}

// ---- Queries.

std::optional<QList<std::shared_ptr<KvOFXAccount>>> KvCOFXCommunicator::userAccountsForOFXProvider(
    const KvCDOFXProvider* provider) const {
  if (!provider || !controller_) return std::nullopt;
  // These settings only identify the user and carry no password, as the accounts come from the
  // controller's cache.
  Settings settings(contextKey());
  settings.setUserID(provider->user_id());
  settings.setFinancialInstituteID(provider->fid());
  settings.setFinancialInstituteOrganization(provider->org());
  // A provider without a country leaves the country of the settings unset instead of storing "0".
  const QVariant country = provider->valueForKey(QStringLiteral("country_id"));
  if (country.isValid()) settings.setCountryID(QString::number(country.toLongLong()));
  return controller_->allAccountsForUser(settings);
}

bool KvCOFXCommunicator::isFIProfileAvailableForOnlineSettings(const Settings* settings) const {
  return settings && controller_ && controller_->isFIProfileAvailableForUser(settings);
}

bool KvCOFXCommunicator::isUserInfoAvailableForOnlineSettings(const Settings* settings) const {
  return settings && controller_ && controller_->allAccountsForUser(*settings).has_value();
}

// ---- Starting jobs.

std::optional<quint64> KvCOFXCommunicator::start(const std::shared_ptr<Settings>& settings,
                                                 const std::shared_ptr<Target>& target,
                                                 const std::shared_ptr<KvOFXJob>& job,
                                                 bool goOnAfterError, KvErrorPtr* error) {
  // The callbacks below capture parameters and locals by reference, so they may run only until
  // runStart returns. They also use controller_ without a test, so runStart must not call them for
  // a request that is not complete.
  StartRequest request;
  request.jobName = job ? job->jobName() : QString();
  request.complete = settings && target && controller_ && job;
  request.hasSecret = settings && !settings->userPassword().isEmpty();
  request.afterError = goOnAfterError ? AfterControllerError::GoOn : AfterControllerError::Stop;
  request.startAtController = [&](KvErrorPtr* converted) {
    KvOFXErrorPtr ofxError;
    const auto id =
        controller_->startJobUserSettingsResultTargetError(job, settings, this, &ofxError);
    if (ofxError) *converted = KvError::errorWithKvOFXError(ofxError);
    // 0 stands for "no job was started", which is why cancelJobWithID refuses that ID as well.
    return id.value_or(0);
  };
  request.registerJob = [&](quint64 id) {
    registerJobIDWithUserSettingsAndTarget(id, settings, target);
  };
  request.dropJob = [this](quint64 id) { controller_->cancelJobWithID(id); };
  return runStart(request, error);
}

std::optional<quint64> KvCOFXCommunicator::startGettingAccountInformationsForTargetError(
    const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
    KvErrorPtr* error) {
  // The last argument selects AfterControllerError::GoOn for this job, whereas
  // startJobForUserSettingsTargetJobError selects Stop.
  return start(settings, target, std::make_shared<KvOFXJobGetFIProfileAndAccounts>(), true, error);
}

std::optional<quint64> KvCOFXCommunicator::startJobForUserSettingsTargetJobError(
    const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
    const std::shared_ptr<KvOFXJob>& job, KvErrorPtr* error) {
  return start(settings, target, job, false, error);
}

void KvCOFXCommunicator::registerJobIDWithUserSettingsAndTarget(
    quint64 jobID, const std::shared_ptr<Settings>& settings,
    const std::shared_ptr<Target>& target) {
  registry_.registerJob(jobID, settings, target);
}

// ---- Cancelling.

void KvCOFXCommunicator::reportCanceled(quint64 jobID) {
  // Taking the entry out first limits the cancellation to one report: cancelJobWithID may get here
  // after jobWasCanceledLogJobID already did, and then returns at the next test.
  const auto entry = registry_.take(jobID);
  if (!entry) return;
  if (const auto target = entry->target.lock()) target->ofxJobWasCanceled(jobID);
}

bool KvCOFXCommunicator::cancelJobWithID(quint64 jobID) {
  if (jobID == 0 || !controller_) return false;
  // When the controller refuses, the entry stays registered and the job's real end can still reach
  // the target.
  if (!controller_->cancelJobWithID(jobID)) return false;
  // A running job reported during the call; a queued one was removed silently.
  reportCanceled(jobID);
  return true;
}

bool KvCOFXCommunicator::cancelAllJobs() {
  bool all = true;
  // Works on a copy of the IDs, since every successful cancel removes an entry. One refusal does
  // not stop the loop; it only turns the answer to false.
  const QList<quint64> ids = registry_.jobIDs();
  for (const quint64 id : ids)
    if (!cancelJobWithID(id)) all = false;
  return all;
}

// ---- The controller's reports.

void KvCOFXCommunicator::jobFinishedSuccessfullyWithResultLogJobID(
    const std::shared_ptr<KvOFXJob>&, const std::shared_ptr<KvOFXResult>& result,
    const QString& log, quint64 jobID) {
  const auto entry = registry_.take(jobID);
  if (logOFXCompleteCommunication() && logOFXErrors())
    saveCommunicationLogLogErrorError(log, nullptr, nullptr);
  if (!entry) return;
  if (const auto target = entry->target.lock())
    target->ofxJobFinishedSuccessfullyWithResult(jobID, result);
}

void KvCOFXCommunicator::jobProgressUpdateLogJobID(const std::shared_ptr<KvOFXJob>&, float progress,
                                                   const QString&, quint64 jobID) {
  // The entry is only looked up here, because the job goes on. Progress that arrives after the end
  // finds no entry and is dropped.
  const auto* entry = registry_.find(jobID);
  if (!entry) return;
  if (const auto target = entry->target.lock()) target->ofxJobProgressUpdate(jobID, progress);
}

void KvCOFXCommunicator::jobFailedWithErrorLogResultJobID(
    const std::shared_ptr<KvOFXJob>& job, const KvOFXErrorPtr& error, const QString& log,
    const std::shared_ptr<KvOFXResult>& result, quint64 jobID) {
  KvErrorPtr converted = KvError::errorWithKvOFXError(error);
  // Without an error from the controller the target still gets one, with an empty title and the
  // job's name as its description.
  if (!converted)
    converted = KvError::errorWithTitleDescription(QString(), job ? job->jobName() : QString());
  // Passing &converted lets a failure to write the log reach the target together with the job's
  // own error.
  if (logOFXErrors()) saveCommunicationLogLogErrorError(log, error, &converted);
  const auto entry = registry_.take(jobID);
  if (!entry) return;
  // The refused password is deleted before the target hears of the failure, so a target that
  // starts again at once does not find it in the keychain. The bank part of the key joins both
  // institute fields: "1001" and "ABC" give "1001-ABC". It must keep the form under which the
  // password was stored.
  if (error && error->domain() == QStringLiteral("AuthenticationError") && entry->settings) {
    const Settings& settings = *entry->settings;
    KvKeychainController::deleteOFXPasswordForUserIDBankIDCountryID(
        settings.userID(),
        QStringLiteral("%1-%2").arg(settings.financialInstituteID(),
                                    settings.financialInstituteOrganization()),
        settings.countryID());
  }
  if (const auto target = entry->target.lock())
    target->ofxJobEndedWithErrorResult(jobID, converted, result);
}

void KvCOFXCommunicator::jobWasCanceledLogJobID(const std::shared_ptr<KvOFXJob>&,
                                                const QString& log, quint64 jobID) {
  if (logOFXCompleteCommunication()) saveCommunicationLogLogErrorError(log, nullptr, nullptr);
  reportCanceled(jobID);
}

bool KvCOFXCommunicator::acceptAuthenticationChallenge(const QList<QSslError>&) { return false; }
