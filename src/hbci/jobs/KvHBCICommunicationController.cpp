/*
 * Queues bank jobs and runs each as a chain of dialogs, at most one open dialog per job. A job
 * waits while another job of the same bank code and user ID runs, then starts either with its own
 * dialog or, where bank or user parameter data is missing, with an update dialog. The dialogs
 * report back with a raw status pointer; the report is matched to the job, its result stored and
 * the next dialog chosen, until the job succeeds, fails or is cancelled. The end of a job lets the
 * queue be checked again. Starting and releasing run on timers, so an event loop is needed.
 */
#include "KvHBCICommunicationController.h"

#include "KvHBCIJobStatusObject.h"

#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCICommunicationResultProtocol.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCIStatementParser.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"
#include "KvHBCITANMedien.h"
#include "KvHBCI_DKKKS_JobValues.h"
#include "KvHBCI_DKKKU_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvHBCI_HKSPA_JobValues.h"
#include "KvHBCI_HKTAB_JobValues.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SystemError.h"

#include <QtCore/QDebug>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVariantMap>

#include <exception>
#include <utility>

namespace {

QString queueText(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvHBCI"));
}

QList<std::any> asAnyList(const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  QList<std::any> out;
  out.reserve(messages.size());
  for (const auto& message : messages) out.append(message);
  return out;
}

// Looked up at each use and null when no cache is installed.
std::shared_ptr<KvHBCICacheDataController> queueCache() {
  return KvHBCICacheDataController::installed();
}

// Null when there is no cache as well as when the cache holds nothing for this bank; callers treat
// both as missing data.
std::shared_ptr<KvHBCIBPDObject> bpdOf(const KvHBCIOnlineAccountSettings& s) {
  const auto cache = queueCache();
  return cache ? cache->BPDForCountryCodeAndBankCodeContextKey(s.country, s.bank_id, s.context_key)
               : nullptr;
}

std::shared_ptr<KvHBCIUPDObject> updOf(const KvHBCIOnlineAccountSettings& s) {
  const auto cache = queueCache();
  return cache ? cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(s.country, s.bank_id,
                                                                        s.user_id, s.context_key)
               : nullptr;
}

bool isKind(const std::shared_ptr<KvHBCIJobValues>& job, KvHBCIJobKind kind) {
  return job && job->kind() == kind;
}

// Without a security profile the method counts as 1, so the exception for method 2, which may run
// without a system ID, does not apply.
qint64 securityMethod(const KvHBCIOnlineAccountSettings& s) {
  return s.securityProfile() ? s.securityProfile()->method() : 1;
}

// Two absent user IDs compare equal, so callers must first check that a user ID exists. The
// country is not compared.
bool sameUser(const KvHBCIOnlineAccountSettings& a, const KvHBCIOnlineAccountSettings& b) {
  return a.bank_id == b.bank_id && a.user_id == b.user_id;
}

}  // namespace

QString KvHBCICommunicationController::updAndBPDUpdatedNotification() {
  return QStringLiteral("UPDAndBPDUpdated");
}

// The timers use context_ as their receiver, which ties their callbacks to its lifetime.
KvHBCICommunicationController::KvHBCICommunicationController(const KvCTransportSettings& transport)
    : transport_(transport), context_(std::make_unique<QObject>()) {}

KvHBCICommunicationController::~KvHBCICommunicationController() {
  // Goes first: destroying the receiver drops pending timers, whose callbacks would otherwise use
  // this object after its end.
  context_.reset();
  // Dialogs must not report into a queue that is going away.
  for (const auto& status : runningJobs_) status->communicationCtrl = nullptr;
  for (const auto& status : queuedJobs_) status->communicationCtrl = nullptr;
}

// Turns the raw pointer of a dialog report into an owning one by comparing addresses only, without
// reading through it. None means the job has already ended, and the report is then ignored. The
// returned pointer also keeps the job alive while the report is handled.
KvHBCICommunicationController::StatusPtr KvHBCICommunicationController::statusFor(
    KvHBCIJobStatusObject* raw) const {
  for (const auto& status : runningJobs_)
    if (status.get() == raw) return status;
  for (const auto& status : queuedJobs_)
    if (status.get() == raw) return status;
  return nullptr;
}

// Keeps an object alive until control is back in the event loop. Dialogs and jobs are mostly let
// go inside a report that the dialog itself is sending, so releasing the last reference at once
// would destroy an object whose method is still running.
void KvHBCICommunicationController::retire(std::shared_ptr<void> object) {
  if (!object) return;
  const bool first = retired_.isEmpty();
  retired_.append(std::move(object));
  // Only the first object sets the timer, because its single clear also covers those added before
  // it fires: a dialog and then its job, retired together, need one timer.
  if (first) QTimer::singleShot(0, context_.get(), [this] { retired_.clear(); });
}

// --- accepting and starting ---

quint64 KvHBCICommunicationController::startJobWithAccountSettingsResultTargetTanDelegate(
    const std::shared_ptr<KvHBCIJobValues>& job,
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
    KvHBCICommunicationResultProtocol* target, KvHBCIJobTanChallengeDelegateProtocol* tanDelegate) {
  // An ID of 0 tells the caller that nothing was accepted.
  if (!job || !settings || !target) return 0;
  const quint64 jobID = ++jobIDCounter_;
  auto status = std::make_shared<KvHBCIJobStatusObject>(job, jobID, this);
  status->accountSettings = settings;
  status->delegate = target;
  status->tanDelegate = tanDelegate;
  // Number of dialogs still expected: 1 without sub-jobs, 3 with three. An update dialog put in
  // front adds one, and each successful dialog takes one off again, down to 1.
  status->dialogesToRun = job->subJobs.isEmpty() ? 1 : quint64(job->subJobs.size());
  addJobObjectForExcecution(status);
  return jobID;
}

void KvHBCICommunicationController::addJobObjectForExcecution(const StatusPtr& status) {
  if (!queueCache() || !status->accountSettings->bank_id) return;
  queuedJobs_.append(status);
  // The start is left to the event loop, so the caller has the job ID before the first report for
  // it can arrive.
  QTimer::singleShot(1, context_.get(), [this] { checkStartForJobsInQueue(); });
}

// Walks the queue in order and starts what it can. Jobs of other users may overtake a waiting one:
// with A1, A2, B1 queued and nothing running, A1 starts, A2 waits for it and B1 starts too. Jobs
// without a user ID never wait.
void KvHBCICommunicationController::checkStartForJobsInQueue() {
  for (qsizetype i = 0; i < queuedJobs_.size();) {
    const StatusPtr status = queuedJobs_.at(i);
    bool waits = false;
    if (status->accountSettings->user_id)
      for (const auto& running : runningJobs_)
        if (sameUser(*running->accountSettings, *status->accountSettings)) waits = true;
    if (waits) {
      ++i;
      continue;
    }
    // Taken out before the start, because a start that fails at once comes back here through
    // jobFailed and must not find the job still queued. The index stays, since the next job moves
    // into this place.
    queuedJobs_.removeAt(i);
    startJobUpdateBPDAndUPDIfNeeded(status, true);
  }
}

// Called for each dialog of a job, so a job with several dialogs must not be entered twice.
void KvHBCICommunicationController::addToRunning(const StatusPtr& status) {
  if (!runningJobs_.contains(status)) runningJobs_.append(status);
}

// The argument must not be a reference to an element of runningJobs_: removing that element would
// destroy the pointer that is still read afterwards. Callers therefore pass a copy of their own.
void KvHBCICommunicationController::removeFromRunning(const StatusPtr& status) {
  retire(status->runningDialog);
  status->runningDialog.reset();
  if (runningJobs_.removeAll(status) > 0) retire(status);
}

bool KvHBCICommunicationController::startDialog(const StatusPtr& status,
                                                const std::shared_ptr<KvHBCIJobValues>& job,
                                                bool asTanDelegate) {
  // A job has one dialog at a time. An unfinished one blocks the new start; a finished one is only
  // retired, since this call often comes from within its own final report.
  if (status->runningDialog) {
    if (!status->runningDialog->dialogIsFinished()) return false;
    retire(status->runningDialog);
    status->runningDialog.reset();
  }
  auto dialog = std::make_shared<KvHBCIDialogBase>(transport_);
  status->runningDialog = dialog;
  // Only the caller's own job has its TAN questions answered through the status object; update,
  // account list, TAN media, balance and statement dialogs run without it.
  if (asTanDelegate) dialog->setTanChallangeDelegate(status.get());
  // Must come before the start: the job has already left the queue, so a report sent during the
  // start would find no status and be dropped.
  addToRunning(status);
  // Cleared for this dialog, so that the check after a refused start can tell whether the job was
  // already dealt with by a report. Without it one job could fail twice.
  status->dialogReported = false;
  if (dialog->startDialogAccountSettingsDelegate(job, status->accountSettings, status.get()))
    return true;
  // A dialog that refuses to start (no server address, …) sends no report: the job would wait
  // for ever, so it fails here.
  if (!status->dialogReported && status->runningDialog == dialog)
    jobFailed(status,
              KvHBCIError::errorWithTitleDescription(
                  queueText("_ERROR_ON_RUNNING_JOB"),
                  QStringLiteral("The dialog with the bank could not be started.")),
              nullptr);
  return false;
}

// Decides how a job goes on. It first notes the versions, TAN method and system ID the next dialog
// starts with, which isBPDOrUPDUpdatedOrNewTANMethodOrNewSystemIDForJob later compares. Then it
// runs the job's own dialog if the data is complete, else an update dialog if updateAllowed, else
// the job fails. Callers that have just updated pass false, so the same update is not repeated.
void KvHBCICommunicationController::startJobUpdateBPDAndUPDIfNeeded(const StatusPtr& status,
                                                                    bool updateAllowed) {
  const auto cache = queueCache();
  auto& settings = *status->accountSettings;
  if (!cache || !settings.bank_id) return;
  const bool isUpdateJob = isKind(status->jobValues, KvHBCIJobKind::UpdateBpdUpd);
  const auto bpd = bpdOf(settings);
  if (bpd && bpd->bpdVersion()) {
    // Version 0 makes the bank send its data anew, and as the start value it lets whatever arrives
    // count as newer: 0 against 12 is a change.
    if (isUpdateJob) bpd->setBpdVersion(0);
    status->bpdStartVersion = bpd->bpdVersion();
  } else {
    // Without a start value, any version that arrives later counts as a change.
    status->bpdStartVersion.reset();
  }
  const auto upd = updOf(settings);
  if (upd) {
    // The system ID the bank gave stays: a new one is asked for only where there is none or the
    // bank asks for it (9210), since each synchronisation makes the bank keep another one.
    if (isUpdateJob) upd->setUpd_version(0);
    status->updStartVersion = upd->upd_version();
    // Noted even if absent: a first TAN method or system ID received later then counts as a reason
    // to try again.
    status->usedTANSecureFunction = upd->storedFavoriteTanMethod();
    status->usedSystemID = upd->systemID();
  } else {
    status->updStartVersion.reset();
    status->usedTANSecureFunction.reset();
    status->usedSystemID.reset();
  }
  // An update job never takes this way, even with complete data, since its purpose is to fetch
  // that data again. Security method 2 needs no system ID.
  if (bpd && upd && !isUpdateJob && (upd->systemID() || securityMethod(settings) == 2)) {
    if (isKind(status->jobValues, KvHBCIJobKind::StandardAccountSync))
      startAccountBalanceDialogForJob(status);
    else
      startDialog(status, status->jobValues, true);
    return;
  }
  if (updateAllowed) {
    // The update dialog comes on top of the planned ones: a simple job goes from 1 to 2 and is
    // back at 1 when the update has ended.
    ++status->dialogesToRun;
    // The update job asked for by the caller runs its own values (results go to it).
    startDialog(status, isUpdateJob ? status->jobValues : std::make_shared<KvHBCIJobUpdateBpdUpd>(),
                false);
    return;
  }
  // Reached when data or system ID is still missing and no further update may run.
  failWithMissingParameterData(status);
}

// --- pre-dialogs ---

bool KvHBCICommunicationController::isHKSPADialogAllowedForJob(const StatusPtr& status) const {
  // Only the bank's parameter data decides here; the user's own permissions are not looked at,
  // unlike for HKTAB.
  const auto bpd = bpdOf(*status->accountSettings);
  return bpd && bpd->bankSupportsJob(QStringLiteral("HKSPA"));
}

// Takes the TAN processes listed in the bank data, narrows them to those the user data admits and
// collects their medium classes in order without repeats: M, G, M gives M, G. If a stage has
// nothing, the list is empty and no HKTAB dialog is run.
QStringList KvHBCICommunicationController::getTanMediaClassesToUpdateForJob(
    const StatusPtr& status) const {
  QStringList classes;
  const auto bpd = bpdOf(*status->accountSettings);
  const auto upd = updOf(*status->accountSettings);
  if (!bpd || !upd) return classes;
  const auto processes = bpd->tanMediumPflichtProzesseWithSegementVersion(std::nullopt);
  if (!processes) return classes;
  const auto usable = upd->tanMediumPflichtProzesseForUserWith(*processes);
  if (!usable) return classes;
  for (const QVariant& process : *usable) {
    const auto medium = KvHBCIBPDObject::tanMediumClassOfTANVerfahrensParameter(process.toMap());
    if (medium && !classes.contains(*medium)) classes << *medium;
  }
  return classes;
}

// More than a question: on true it has filled in a missing account, noted the media classes,
// dropped the stored media list and perhaps changed the TAN method. Call it only where
// startHKTABDialogForJob follows at once, as its callers do. On false nothing has been changed.
bool KvHBCICommunicationController::isHKTABDialogAllowedForJob(const StatusPtr& status) {
  auto& settings = *status->accountSettings;
  const auto upd = updOf(settings);
  if (!upd) return false;
  // The first account that permits HKTAB is enough. An absent country is looked up as 0.
  std::shared_ptr<KvHBCIUPDAccountObject> allowing;
  for (const auto& account : upd->getAccountDefinitionsForUserBankIDCountryCode(
           settings.user_id, settings.bank_id, settings.country.value_or(QString()).toLongLong()))
    if (account && account->isJobAllowed(QStringLiteral("HKTAB"))) {
      allowing = account;
      break;
    }
  if (!allowing) return false;
  const QStringList classes = getTanMediaClassesToUpdateForJob(status);
  if (classes.isEmpty()) return false;
  // An account given by the caller stays. The settings object is shared with the caller, who sees
  // a number filled in here.
  if (!settings.account_id) settings.account_id = allowing->accountID;
  status->tanMediaClassesToUpdate = classes;
  // The old list goes before the new one is asked for; if the dialog fails, nothing here brings it
  // back.
  upd->setTan_medien(nullptr);
  // Only the value 999 is replaced; a method already chosen stays.
  if (settings.securityProfile() &&
      settings.securityProfile()->defaultTANmethod() == QLatin1String("999"))
    settings.securityProfile()->setDefaultTANmethod(upd->favoriteTanMethod());
  return true;
}

bool KvHBCICommunicationController::startHKSPADialogForJob(const StatusPtr& status) {
  // Checked here as well as in startDialog, so that the TAN method is not changed while a dialog
  // is still open.
  if (status->runningDialog && !status->runningDialog->dialogIsFinished()) return false;
  auto& settings = *status->accountSettings;
  const auto upd = updOf(settings);
  // Replaces 999 by the stored favourite, or by the first allowed code if there is no favourite or
  // it is 999 too. With 910 and 912 allowed, favourite 912 gives 912 and no favourite gives 910.
  // The check for an empty list is what permits first().
  if (upd && settings.securityProfile() &&
      settings.securityProfile()->defaultTANmethod() == QLatin1String("999") &&
      !upd->allowed_tan_codes().isEmpty()) {
    const auto favourite = upd->storedFavoriteTanMethod();
    settings.securityProfile()->setDefaultTANmethod(favourite && *favourite != QLatin1String("999")
                                                        ? *favourite
                                                        : upd->allowed_tan_codes().first());
  }
  return startDialog(status, std::make_shared<KvHBCI_HKSPA_JobValues>(), false);
}

bool KvHBCICommunicationController::startHKTABDialogForJob(const StatusPtr& status) {
  // Checked before the classes are read and cleared, so a refused start does not lose them.
  if (status->runningDialog && !status->runningDialog->dialogIsFinished()) return false;
  auto job = std::make_shared<KvHBCI_HKTAB_JobValues>();
  job->tanMediumArt = QStringLiteral("0");
  // One question per update: the media of several classes come in one list of all media.
  job->tanMediumKlasse = status->tanMediaClassesToUpdate.size() == 1
                             ? status->tanMediaClassesToUpdate.first()
                             : QStringLiteral("A");
  // Emptied before the start, because the HKTAB branch of the success report asks again as long as
  // classes are left.
  status->tanMediaClassesToUpdate.clear();
  return startDialog(status, job, false);
}

// First half of an account sync. The job must be of kind StandardAccountSync, as the cast is not
// checked. HKSAL is the rule; DKKKS replaces it only if the user data says that HKSAL needs a TAN
// for this account and DKKKS does not.
bool KvHBCICommunicationController::startAccountBalanceDialogForJob(const StatusPtr& status) {
  if (status->runningDialog && !status->runningDialog->dialogIsFinished()) return false;
  const auto sync = std::static_pointer_cast<KvHBCIJobStandardAccountSync>(status->jobValues);
  const auto upd = updOf(*status->accountSettings);
  std::shared_ptr<KvHBCIJobValues> job = sync->hksalJobValues();
  if (upd &&
      !upd->supportsJobWithoutTANAccountID(QStringLiteral("HKSAL"),
                                           status->accountSettings->account_id) &&
      upd->supportsJobWithoutTANAccountID(QStringLiteral("DKKKS"),
                                          status->accountSettings->account_id))
    job = std::make_shared<KvHBCI_DKKKS_JobValues>();
  return startDialog(status, job, false);
}

// Second half of an account sync, started once the balance dialog has ended. It chooses between
// HKKAZ and DKKKU by the same TAN rule as the balance.
bool KvHBCICommunicationController::startGetTransactionsDialogForJob(const StatusPtr& status) {
  if (status->runningDialog && !status->runningDialog->dialogIsFinished()) return false;
  const auto sync = std::static_pointer_cast<KvHBCIJobStandardAccountSync>(status->jobValues);
  const auto statements = sync->hkkazJobValues();
  const auto upd = updOf(*status->accountSettings);
  std::shared_ptr<KvHBCIJobValues> job = statements;
  // Points to the start date of whichever job will be sent, so the limit below works for both
  // kinds.
  std::optional<QDateTime>* minDatum = statements ? &statements->minDatum : nullptr;
  if (upd &&
      !upd->supportsJobWithoutTANAccountID(QStringLiteral("HKKAZ"),
                                           status->accountSettings->account_id) &&
      upd->supportsJobWithoutTANAccountID(QStringLiteral("DKKKU"),
                                          status->accountSettings->account_id)) {
    auto card = std::make_shared<KvHBCI_DKKKU_JobValues>();
    // The substitute job is built empty and must take over the start date the caller asked for.
    if (statements) card->minDatum = statements->minDatum;
    minDatum = &card->minDatum;
    job = card;
  }
  if (statements && statements->maxTageInVergangenheit && minDatum) {
    const QDateTime now = QDateTime::currentDateTime();
    // With 90 days the limit lies 90 * 86400 = 7776000 seconds back. A start date 120 days ago is
    // moved up to it, one 30 days ago stays, and a missing one becomes the limit.
    const QDateTime limit = now.addSecs(-*statements->maxTageInVergangenheit * 86400);
    if (!*minDatum || **minDatum < limit) *minDatum = limit;
  }
  return startDialog(status, job, false);
}

// --- routing ---

void KvHBCICommunicationController::preDialogsOrOwnDialog(const StatusPtr& status) {
  // Order after an update: account list, then TAN media, then the job itself. Each dialog's
  // success report starts the next step, so just one is started here.
  if (isHKSPADialogAllowedForJob(status))
    startHKSPADialogForJob(status);
  else if (isHKTABDialogAllowedForJob(status))
    startHKTABDialogForJob(status);
  else
    startJobUpdateBPDAndUPDIfNeeded(status, false);
}

// Uses the first free key, so several answers within one job stand side by side as hktab_1,
// hktab_2 and so on.
void KvHBCICommunicationController::storeHKTABResult(const StatusPtr& status,
                                                     const std::any& result) {
  for (int n = 1;; ++n) {
    const QString key = QStringLiteral("hktab_%1").arg(n);
    if (!status->resultObject()->objectForKey(key).has_value()) {
      status->resultObject()->setObjectForKey(result, key);
      return;
    }
  }
}

// False only if reading the MT940 data throws. HKKAZ maps are parsed, DKKKU maps and ready lists
// are stored as they come, all under the same key. A result of another type is passed over and
// still gives true, so the job then ends without transactions.
bool KvHBCICommunicationController::storeStatements(const StatusPtr& status, const std::any& result,
                                                    const QString& code) {
  if (const auto* dict = std::any_cast<QVariantMap>(&result)) {
    if (code == QLatin1String("HKKAZ")) {
      const std::shared_ptr<const KvHBCIStatementParser> parser =
          KvHBCIStatementParser::installed();
      try {
        const KvHBCIStatementParser::ParsedStatement parsed =
            parser->parse(dict->value(QStringLiteral("mt940Data")).toByteArray());
        // Balances are kept only together with transactions; a statement without transactions
        // stores neither.
        if (parsed.transactions) {
          status->resultObject()->setObjectForKey(*parsed.transactions,
                                                  QStringLiteral("transactions"));
          if (parsed.balances)
            status->resultObject()->setObjectForKey(*parsed.balances, QStringLiteral("balances"));
        }
      } catch (const std::exception& e) {
        // Exceptions end here and become false, since the caller is handling a report from the
        // dialog and turns false into a failed job.
        qWarning().noquote() << "MT940 statement could not be read:" << e.what();
        return false;
      } catch (...) {
        qWarning() << "MT940 statement could not be read";
        return false;
      }
    } else {
      status->resultObject()->setObjectForKey(result, QStringLiteral("transactions"));
    }
  } else if (result.type() == typeid(QList<std::any>) ||
             result.type() == typeid(QList<QVariantMap>)) {
    status->resultObject()->setObjectForKey(result, QStringLiteral("transactions"));
  }
  return true;
}

// Routes a successful dialog. Two kinds matter: that of the dialog just finished, which says what
// the result is, and that of the caller's job, which says what comes next. Each path starts
// another dialog or ends the job.
void KvHBCICommunicationController::dialogForJobEndedSucessfullyResultObjHbciMessageObjects(
    KvHBCIJobStatusObject* raw, const std::any& result,
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  const StatusPtr status = statusFor(raw);
  if (!status) return;
  // Added before routing, so the messages of preparatory dialogs are in the final result too.
  status->resultObject()->addHBCIMessagesFromArray(asAnyList(messages));
  if (!status->runningDialog) return;
  status->startValue = status->currentValue;
  if (status->dialogesToRun >= 2) --status->dialogesToRun;
  const auto finished = status->runningDialog->runningJob();
  // Compares the objects, not the kinds: an HKSPA or HKTAB job asked for by the caller ends with
  // its dialog, while the same kind run as preparation leads on to the next step.
  const bool ownValues = finished == status->jobValues;
  const KvHBCIJobKind jobKind = status->jobValues->kind();
  const bool sync = jobKind == KvHBCIJobKind::StandardAccountSync;
  // A dialog without a job is treated as kind Base and lands in the default branch.
  switch (finished ? finished->kind() : KvHBCIJobKind::Base) {
    case KvHBCIJobKind::UpdateBpdUpd:
      if (jobKind == KvHBCIJobKind::UpdateBpdUpd)
        routeUpdateJob(status, result);
      else
        preDialogsOrOwnDialog(status);
      return;
    case KvHBCIJobKind::HKSPA:
      // Listing SEPA accounts as the caller's own job ends with it.
      if (ownValues) break;
      if (isHKTABDialogAllowedForJob(status))
        startHKTABDialogForJob(status);
      else if (jobKind == KvHBCIJobKind::UpdateBpdUpd)
        jobSucceeded(status);
      else
        startJobUpdateBPDAndUPDIfNeeded(status, false);
      return;
    case KvHBCIJobKind::HKTAB:
      // Stored in either case, so a caller's own HKTAB job also finds its answer under hktab_1 and
      // not under "result".
      storeHKTABResult(status, result);
      if (!ownValues && !status->tanMediaClassesToUpdate.isEmpty())
        startHKTABDialogForJob(status);
      else if (ownValues || jobKind == KvHBCIJobKind::UpdateBpdUpd)
        jobSucceeded(status);
      else
        startJobUpdateBPDAndUPDIfNeeded(status, false);
      return;
    case KvHBCIJobKind::HKSAL:
    case KvHBCIJobKind::DKKKS:
      // The pointer form of any_cast gives null for another type instead of throwing; the job then
      // goes on without a balance.
      if (const auto* balance =
              std::any_cast<std::shared_ptr<KvHBCIResult_AccountBalance>>(&result))
        status->resultObject()->setAccountBalance(*balance);
      // Only a sync has a second half; under another job kind a balance dialog ends in an error.
      if (sync)
        startGetTransactionsDialogForJob(status);
      else
        failWithOrganisationError(status);
      return;
    case KvHBCIJobKind::HKKAZ:
    case KvHBCIJobKind::DKKKU:
      if (!storeStatements(status, result,
                           finished->kind() == KvHBCIJobKind::HKKAZ ? QStringLiteral("HKKAZ")
                                                                    : QStringLiteral("DKKKU"))) {
        auto error = KvHBCIError::errorWithTitleDescription(
            queueText("_ERROR_ON_RUNNING_JOB"),
            QStringLiteral("The bank's statement data could not be read."));
        error->setDomain(QStringLiteral("HBCIJobCommunicationError"));
        jobFailed(status, error, nullptr);
      } else if (sync) {
        jobSucceeded(status);
      } else {
        failWithOrganisationError(status);
      }
      return;
    case KvHBCIJobKind::HKTUB:
      status->resultObject()->setObjectForKey(result, QStringLiteral("dateBasedTransactions"));
      jobSucceeded(status);
      return;
    case KvHBCIJobKind::HKDAB:
      status->resultObject()->setObjectForKey(result, QStringLiteral("recurringTransactions"));
      jobSucceeded(status);
      return;
    default:
      break;
  }
  // Kinds without a branch of their own, and the caller's own HKSPA job, deliver under the general
  // key.
  status->resultObject()->setObjectForKey(result, QStringLiteral("result"));
  jobSucceeded(status);
}

// Ends or continues an update job the caller asked for. If a version is still absent, another
// update runs only when this dialog brought something new; otherwise the job fails. With both
// versions there, account list and TAN media follow where allowed.
void KvHBCICommunicationController::routeUpdateJob(const StatusPtr& status,
                                                   const std::any& result) {
  const auto& settings = status->accountSettings;
  if (settings && queueCache()) {
    const auto bpd = bpdOf(*settings);
    const auto upd = updOf(*settings);
    // Tests whether a version is present, not its value: 0 passes, an absent one does not.
    if (!bpd || !bpd->bpdVersion() || !upd || !upd->upd_version()) {
      if (isBPDOrUPDUpdatedOrNewTANMethodOrNewSystemIDForJob(status))
        startJobUpdateBPDAndUPDIfNeeded(status, true);
      else
        failWithMissingParameterData(status);
    } else {
      if (result.has_value())
        status->resultObject()->setObjectForKey(result, QStringLiteral("BPDAndUPD"));
      if (isHKSPADialogAllowedForJob(status))
        startHKSPADialogForJob(status);
      else if (isHKTABDialogAllowedForJob(status))
        startHKTABDialogForJob(status);
      else
        jobSucceeded(status);
    }
  } else {
    failWithMissingParameterData(status);
  }
  // Posted on all paths, after failures too, so receivers must look at the cached data and not
  // take it as a sign of success.
  kvp::NotificationCenter::defaultCenter().post(updAndBPDUpdatedNotification(), this);
}

// Ends or repeats a job whose dialog failed. A login error also cancels the user's other jobs,
// which would use the same login. After other errors the job is tried again if the dialog still
// brought new data: when the bank no longer allows the TAN method used and names another, a second
// try can work.
void KvHBCICommunicationController::dialogForJobEndedWithErrorErrorHbciMessageObjects(
    KvHBCIJobStatusObject* raw, const KvHBCIErrorPtr& error,
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  const StatusPtr status = statusFor(raw);
  if (!status) return;
  auto result = std::make_shared<KvHBCIResultObject>();
  result->addHBCIMessagesFromArray(asAnyList(messages));
  if (error && error->domain() == QLatin1String("AuthenticationError")) {
    if (status->delegate) {
      status->delegate->jobProgressUpdateLogJobID(1.0f, status->jobLog(), status->jobID());
      status->delegate->jobEndedWithErrorLogResultJobID(error, status->jobLog(), result,
                                                        status->jobID());
    }
    removeFromRunning(status);
    // No queue check is needed after this: only jobs of this user can have waited for this one,
    // and they have just been dropped.
    cancelAllJobsWithThisUserOfJob(status.get());
    return;
  }
  if (isBPDOrUPDUpdatedOrNewTANMethodOrNewSystemIDForJob(status)) {
    status->startValue = status->currentValue;
    startJobUpdateBPDAndUPDIfNeeded(status, false);
    return;
  }
  jobFailed(status, error, result);
}

void KvHBCICommunicationController::dialogForJobCanceledLog(KvHBCIJobStatusObject* raw,
                                                            const QString& log) {
  const StatusPtr status = statusFor(raw);
  if (!status) return;
  if (status->delegate)
    status->delegate->jobWasCanceledWithJobIDCommunicationLog(status->jobID(), log);
  // A dialog that cancelled itself (TAN entry cancelled) ends the job: the user's later jobs
  // must not wait for ever.
  if (runningJobs_.contains(status)) {
    removeFromRunning(status);
    checkStartForJobsInQueue();
  }
}

void KvHBCICommunicationController::dialogForJobProgressUpdateLog(KvHBCIJobStatusObject* raw,
                                                                  double progress,
                                                                  const QString& log) {
  if (raw && raw->delegate)
    raw->delegate->jobProgressUpdateLogJobID(float(progress), log, raw->jobID());
}

// Compares the cached data with what the dialog started with and takes over the new values, so a
// second call without new data in between normally gives false. Call it once per finished dialog.
bool KvHBCICommunicationController::isBPDOrUPDUpdatedOrNewTANMethodOrNewSystemIDForJob(
    const StatusPtr& status) {
  const auto& settings = *status->accountSettings;
  bool changed = false;
  const auto bpd = bpdOf(settings);
  // Start version 3 and now 5 is a change; 5 becomes the start value and the next comparison needs
  // 6.
  if (bpd && bpd->bpdVersion() &&
      (!status->bpdStartVersion || *status->bpdStartVersion < *bpd->bpdVersion())) {
    status->bpdStartVersion = bpd->bpdVersion();
    changed = true;
  }
  const auto upd = updOf(settings);
  if (!upd) return changed;
  const auto version = upd->upd_version();
  // A newer UPD version counts once per job; a bank that raises it in each dialog would otherwise
  // cause one new try after another.
  if (version && (!status->updStartVersion ||
                  (!status->updWasUpdatedBeforeInThisJob && *status->updStartVersion < *version))) {
    status->updStartVersion = version;
    status->updWasUpdatedBeforeInThisJob = true;
    changed = true;
  } else if (version && status->updWasUpdatedBeforeInThisJob && status->updStartVersion &&
             *status->updStartVersion < *version) {
    // A further rise is no change. The version is made absent instead, which routeUpdateJob reads
    // as missing user data.
    upd->setUpd_version(std::nullopt);
  }
  const auto favourite = upd->storedFavoriteTanMethod();
  // A different favourite alone is no change. With 910 in use, the switch to favourite 912 counts
  // only once 910 has left the allowed codes, or if no method was in use before.
  if ((!status->usedTANSecureFunction && favourite) ||
      (status->usedTANSecureFunction &&
       !upd->allowed_tan_codes().contains(*status->usedTANSecureFunction) && favourite)) {
    status->usedTANSecureFunction = favourite;
    changed = true;
  }
  const auto systemID = upd->systemID();
  // A first system ID counts whenever there was none. Replacing or losing one counts only once per
  // job, so changing IDs cannot keep it going.
  if ((!status->usedSystemID && systemID) ||
      (!status->systemIDWasUpdatedBeforeInThisJob && status->usedSystemID &&
       (!systemID || *systemID != *status->usedSystemID))) {
    status->systemIDWasUpdatedBeforeInThisJob = true;
    status->usedSystemID = systemID;
    changed = true;
  }
  return changed;
}

// --- outcomes ---

void KvHBCICommunicationController::jobSucceeded(const StatusPtr& status) {
  // Reported while the job is still in the running list. A job the delegate starts from here is
  // only queued and begins later through its timer.
  if (status->delegate)
    status->delegate->jobFinishedSuccessfullyWithResultLogJobID(status->resultObject(),
                                                                status->jobLog(), status->jobID());
  removeFromRunning(status);
  // Must follow the removal, or the user's next job would still find this one running and wait on.
  checkStartForJobsInQueue();
}

// The result may be null when there are no messages to hand over. Progress is first set to 1.0, so
// the delegate sees it completed before the error.
void KvHBCICommunicationController::jobFailed(const StatusPtr& status, const KvHBCIErrorPtr& error,
                                              const std::shared_ptr<KvHBCIResultObject>& result) {
  if (status->delegate) {
    status->delegate->jobProgressUpdateLogJobID(1.0f, status->jobLog(), status->jobID());
    status->delegate->jobEndedWithErrorLogResultJobID(error, status->jobLog(), result,
                                                      status->jobID());
  }
  removeFromRunning(status);
  checkStartForJobsInQueue();
}

// The text names the bank data if that is missing, else the user data, which also covers user data
// without a system ID.
void KvHBCICommunicationController::failWithMissingParameterData(const StatusPtr& status) {
  const auto& settings = *status->accountSettings;
  const QString unknown = queueText("_UNKNOWN");
  // Both values go in with one arg call, so a percent sign and digit inside the bank code are not
  // taken for a placeholder.
  const QString info =
      queueText("_NO_PARAMTER_INFOS_INFO")
          .arg(settings.bank_id.value_or(unknown), settings.user_id.value_or(unknown));
  const kvp::SystemError made(
      QStringLiteral("HBCIJobCommunicationError"), 1,
      {{kvp::SystemError::LocalizedDescriptionKey,
        queueText(bpdOf(settings) ? "_NO_UPD_RECEIVED" : "_NO_BPD_RECEIVED")},
       {kvp::SystemError::LocalizedFailureReasonErrorKey, info},
       {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, info}});
  jobFailed(status, KvHBCIError::errorWithNSError(made), nullptr);
}

void KvHBCICommunicationController::failWithOrganisationError(const StatusPtr& status) {
  const QString account = status->accountSettings->account_id.value_or(queueText("_UNKNOWN"));
  auto error = KvHBCIError::errorWithTitleDescription(
      queueText("_ERROR_ON_RUNNING_JOB"), queueText("_ERROR_ON_RUNNING_JOB_INFO").arg(account));
  error->setDomain(QStringLiteral("HBCIJobCommunicationError"));
  jobFailed(status, error, nullptr);
}

// --- cancelling ---

void KvHBCICommunicationController::cancelRunning(const StatusPtr& status) {
  if (status->runningDialog) {
    // The local copy keeps the dialog alive: cancelDialog may report back at once, and that report
    // clears runningDialog.
    const auto dialog = status->runningDialog;
    dialog->cancelDialog();
    retire(dialog);
    status->runningDialog.reset();
  }
  // Cleared only after cancelDialog, so a cancel report sent during that call still reaches the
  // delegate, while later ones do not.
  status->delegate = nullptr;
  removeFromRunning(status);
}

// A queued job disappears without a report to its delegate; a running one is cancelled through its
// dialog. False means that no such job is waiting or has a dialog.
bool KvHBCICommunicationController::cancelJobWithID(quint64 jobID) {
  for (qsizetype i = 0; i < queuedJobs_.size(); ++i)
    if (queuedJobs_.at(i)->jobID() == jobID) {
      retire(queuedJobs_.takeAt(i));
      return true;
    }
  for (const auto& status : runningJobs_)
    if (status->jobID() == jobID && status->runningDialog) {
      // The loop variable refers into runningJobs_, which cancelRunning changes, hence the copy
      // and the return without going on with the loop.
      const StatusPtr keep = status;
      cancelRunning(keep);
      checkStartForJobsInQueue();
      return true;
    }
  return false;
}

void KvHBCICommunicationController::cancelAllJobs() {
  // The queue is emptied first, because the cancel report of a running job checks the queue and
  // would start jobs that are to be cancelled too.
  for (const auto& status : queuedJobs_) retire(status);
  queuedJobs_.clear();
  // Iterates over a copy, since each cancellation removes its job from the list.
  const QList<StatusPtr> running = runningJobs_;
  for (const auto& status : running) cancelRunning(status);
  runningJobs_.clear();
}

// Drops the user's queued jobs without a report and cancels the running ones except the given job,
// whose end its caller handles. True means the user was known, not that something was cancelled.
bool KvHBCICommunicationController::cancelAllJobsWithThisUserOfJob(KvHBCIJobStatusObject* raw) {
  // Without a user ID the comparison would match the jobs of the same bank that have none either,
  // so nothing is cancelled.
  if (!raw || !raw->accountSettings || !raw->accountSettings->user_id ||
      !raw->accountSettings->bank_id)
    return false;
  const KvHBCIOnlineAccountSettings& settings = *raw->accountSettings;
  for (qsizetype i = 0; i < queuedJobs_.size();) {
    if (sameUser(*queuedJobs_.at(i)->accountSettings, settings))
      retire(queuedJobs_.takeAt(i));
    else
      ++i;
  }
  const QList<StatusPtr> running = runningJobs_;
  for (const auto& status : running)
    if (status.get() != raw && sameUser(*status->accountSettings, settings)) cancelRunning(status);
  return true;
}

// Includes the waiting jobs, which come first, and gives none instead of an empty list.
std::optional<QList<quint64>> KvHBCICommunicationController::idsOfRunningJobs() const {
  QList<quint64> ids;
  for (const auto& status : queuedJobs_)
    if (!ids.contains(status->jobID())) ids << status->jobID();
  for (const auto& status : runningJobs_)
    if (!ids.contains(status->jobID())) ids << status->jobID();
  if (ids.isEmpty()) return std::nullopt;
  return ids;
}
