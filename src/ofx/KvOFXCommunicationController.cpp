/*
 * Moves each job status from the queue to the running list and on to one final outcome. Accepted
 * jobs enter queuedJobs_, and a timer or the end of another job triggers checkStartForJobsInQueue,
 * which starts those whose ORG and user are free. The status then calls back in with progress,
 * success or failure. The two lists and each status's running dialog and delegate are the shared
 * state: a cleared dialog marks a job as ended, a cleared delegate marks its target as already
 * told. Targets can re-enter from any callback, so the lists and the status are updated before a
 * final callback goes out.
 */
#include "KvOFXCommunicationController.h"

#include "KvOFXCommunicationResultHandler.h"
#include "KvOFXDialog.h"
#include "KvOFXJob.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXJobStatus.h"
#include "KvOFXResult.h"
#include "KvOFXUserSettings.h"

#include <QtCore/QTimer>

#include <utility>

KvOFXCommunicationController::KvOFXCommunicationController(
    std::shared_ptr<KvOFXCacheController> cache, KvCTransportSettings transport)
    : cache_(std::move(cache)),
      transport_(std::move(transport)),
      maximumAnswerSize_(KvOFXDialogNetworkBase::kMaximumAnswerSize) {}

KvOFXCommunicationController::~KvOFXCommunicationController() {
  // The queue goes first, so nothing can start from it while the running dialogs are cancelled.
  queuedJobs_.reset();
  if (runningJobs_) {
    // Leaves an empty list in the member, so a call that comes back during a cancel cannot change
    // the list being walked. The targets get no callback from here.
    const QList<StatusPtr> running = std::exchange(*runningJobs_, {});
    for (const StatusPtr& status : running)
      if (status->runningDialog()) status->runningDialog()->cancel();
  }
  runningJobs_.reset();
}

// Reads the timeout and the size limit at each call, so a changed limit applies to dialogs made
// afterwards.
std::shared_ptr<KvOFXDialog> KvOFXCommunicationController::makeDialog() {
  auto dialog = std::make_shared<KvOFXDialog>(cache_, transport_, transferTimeoutMs_);
  dialog->setMaximumAnswerSize(maximumAnswerSize_);
  return dialog;
}

std::optional<quint64> KvOFXCommunicationController::startJobUserSettingsResultTarget(
    const std::shared_ptr<KvOFXJob>& job, const std::shared_ptr<const KvOFXUserSettings>& settings,
    KvOFXCommunicationResultHandler* target) {
  // An empty user ID is accepted here. A refused call returns before an ID is taken, so it leaves
  // no gap in the numbering.
  if (!job || !settings || settings->financialInstituteID().isEmpty() ||
      settings->financialInstituteOrganization().isEmpty() || !target)
    return std::nullopt;
  const quint64 id = getFreeJobID();
  auto status = std::make_shared<KvOFXJobStatus>(job, id, this);
  status->setUserSettings(settings);
  status->setDelegate(target);
  status->setDialogesToRun(1);
  addJobObjectForExcecution(status);
  return id;
}

void KvOFXCommunicationController::addJobObjectForExcecution(const StatusPtr& status) {
  if (!queuedJobs_) queuedJobs_.emplace();
  queuedJobs_->append(status);
  // The delay lets the caller receive the job's ID before any callback for it. Several pending
  // timers do no harm, because a check that finds nothing to start does nothing. Using
  // timerContext_ as context drops the call once the controller is gone.
  QTimer::singleShot(1, &timerContext_, [this] { checkStartForJobsInQueue(); });
}

// Compares ORG and user ID but not the FID, so jobs of one user at ORG "B1" with FIDs 1 and 2
// still run one after the other. A status without settings blocks nothing and is not blocked.
bool KvOFXCommunicationController::isAnotherJobForBankAndUserOfJobInJobArray(
    const StatusPtr& status, const QList<StatusPtr>& jobs) {
  if (!status || !status->userSettings()) return false;
  const KvOFXUserSettings& mine = *status->userSettings();
  for (const StatusPtr& other : jobs) {
    if (!other || other == status || !other->userSettings()) continue;
    if (other->userSettings()->financialInstituteOrganization() ==
            mine.financialInstituteOrganization() &&
        other->userSettings()->userID() == mine.userID())
      return true;
  }
  return false;
}

void KvOFXCommunicationController::checkStartForJobsInQueue() {
  if (!queuedJobs_) return;
  // Starting a job may call targets, which may start or cancel jobs: walk a snapshot and check
  // each status is still queued before starting it.
  const QList<StatusPtr> snapshot = *queuedJobs_;
  for (const StatusPtr& status : snapshot) {
    if (!queuedJobs_ || !queuedJobs_->contains(status)) continue;
    // The running list is read afresh on each pass, so a job started earlier in this walk and
    // entered there holds back a later one of the same user. Skipped jobs stay queued in their
    // order.
    if (isAnotherJobForBankAndUserOfJobInJobArray(status,
                                                  runningJobs_.value_or(QList<StatusPtr>())))
      continue;
    queuedJobs_->removeOne(status);
    status->startJob();
  }
}

void KvOFXCommunicationController::addJobToRunningJobs(const StatusPtr& status) {
  if (!runningJobs_) runningJobs_.emplace();
  // A status that registers more than once is still listed once, so a single removeOne takes it
  // out.
  if (!runningJobs_->contains(status)) runningJobs_->append(status);
}

// Clearing the dialog is what makes a late success or failure report return early. Pass a pointer
// held outside runningJobs_, since a reference into the list would not survive the removal.
void KvOFXCommunicationController::removeJobFromRunningJobs(const StatusPtr& status) {
  status->setRunningDialog(nullptr);
  if (runningJobs_) runningJobs_->removeOne(status);
}

void KvOFXCommunicationController::dialogForJobProgressUpdateLog(const StatusPtr& status,
                                                                 double progress,
                                                                 const QString& log) {
  if (KvOFXCommunicationResultHandler* target = status->delegate())
    target->jobProgressUpdateLogJobID(status->job(), float(progress), log, status->jobID());
}

void KvOFXCommunicationController::dialogWithJobStatusFinishedSuccessfullyWithResults(
    const StatusPtr& status, const KvOFXDialogDelegate::Responses& results) {
  if (!status->runningDialog()) return;  // cancelled
  status->setStartValue(status->currentValue());
  // Counts down but stops at 1: 3 becomes 2, while 1 stays 1.
  if (status->dialogesToRun() > 1) status->setDialogesToRun(status->dialogesToRun() - 1);
  removeJobFromRunningJobs(status);
  if (KvOFXCommunicationResultHandler* target = status->delegate()) {
    // Cleared before the call, so a cancellation made inside the callback finds no target and
    // cannot send a second final callback.
    status->setDelegate(nullptr);
    auto result = std::make_shared<KvOFXResult>(results);
    // A statement job's balance is the statement of the account it asked for, never another.
    if (const auto* statementJob =
            dynamic_cast<const KvOFXJobGetBalanceAndTransactions*>(status->job().get()))
      if (statementJob->bankAccount()) result->setRequestedAccount(statementJob->bankAccount());
    target->jobFinishedSuccessfullyWithResultLogJobID(status->job(), result, status->jobLog(),
                                                      status->jobID());
  }
  // The finished job may have been holding back queued jobs of the same ORG and user.
  checkStartForJobsInQueue();
}

void KvOFXCommunicationController::dialogWithJobStatusEndedWithErrorResultObjects(
    const StatusPtr& status, const KvOFXErrorPtr& error,
    const KvOFXDialogDelegate::Responses& results) {
  if (!status->runningDialog()) return;  // cancelled
  if (KvOFXCommunicationResultHandler* target = status->delegate())
    target->jobProgressUpdateLogJobID(status->job(), 1.0f, status->jobLog(), status->jobID());
  if (!status->runningDialog()) return;  // cancelled by the target inside the progress report
  // Only a refused sign-on hands the responses to the target and cancels the user's other jobs.
  // Other failures deliver an empty result object, not null.
  const bool authentication = error && error->domain() == u"AuthenticationError";
  removeJobFromRunningJobs(status);
  if (KvOFXCommunicationResultHandler* target = status->delegate()) {
    status->setDelegate(nullptr);
    target->jobFailedWithErrorLogResultJobID(
        status->job(), error, status->jobLog(),
        authentication ? std::make_shared<KvOFXResult>(results) : std::make_shared<KvOFXResult>(),
        status->jobID());
  }
  if (authentication) cancelAllJobsWithThisUserOfJob(status);
  // Also after a refused sign-on: a queued job of the same ORG and user under another FID
  // would otherwise wait until some other job happened to end.
  checkStartForJobsInQueue();
}

void KvOFXCommunicationController::cancelRunningStatus(const StatusPtr& status) {
  // Taken out first: the cancellation callback may start or cancel jobs.
  removeJobFromRunningJobs(status);
  const auto dialog = status->runningDialog();
  // Kept in a local before the delegate is cleared, so the target is still told, but only once.
  KvOFXCommunicationResultHandler* target = status->delegate();
  status->setDelegate(nullptr);
  QString log = status->jobLog();
  if (dialog) {
    log = QStringLiteral("%1\n%2").arg(status->jobLog(), dialog->communicationLog());
    dialog->cancel();
  }
  if (target) target->jobWasCanceledLogJobID(status->job(), log, status->jobID());
}

void KvOFXCommunicationController::cancelAllJobsWithThisUserOfJob(const StatusPtr& failed) {
  const auto settings = failed->userSettings();
  // Without a full identity the match below could hit jobs of unrelated users, so nothing is
  // cancelled.
  if (!settings || settings->userID().isEmpty() || settings->financialInstituteID().isEmpty() ||
      settings->financialInstituteOrganization().isEmpty())
    return;
  // Stricter than the queue rule because the FID must match too: after a refusal for FID 1, a
  // queued job of the same ORG and user with FID 2 is kept.
  const auto sameUser = [&settings](const StatusPtr& status) {
    const auto& other = status->userSettings();
    return status->userSettings() && other->userID() == settings->userID() &&
           other->financialInstituteID() == settings->financialInstituteID() &&
           other->financialInstituteOrganization() == settings->financialInstituteOrganization();
  };
  // Every job of the refused user ends with a callback, so callers waiting for each job's
  // outcome are not left waiting.
  QList<StatusPtr> toCancel;
  if (queuedJobs_) {
    for (const StatusPtr& status : std::as_const(*queuedJobs_))
      if (status != failed && sameUser(status)) toCancel.append(status);
    // Taken out of the queue before any callback, so a queue check triggered by a target cannot
    // start a job that is about to be reported as cancelled.
    for (const StatusPtr& status : std::as_const(toCancel)) queuedJobs_->removeOne(status);
  }
  QList<StatusPtr> running;
  if (runningJobs_)
    for (const StatusPtr& status : std::as_const(*runningJobs_))
      if (status != failed && sameUser(status)) running.append(status);
  // Walks a copy, since each cancellation shrinks runningJobs_. If a target has already cancelled
  // one of these jobs itself, its delegate is null by now and no second callback follows.
  for (const StatusPtr& status : std::as_const(running)) cancelRunningStatus(status);
  for (const StatusPtr& status : std::as_const(toCancel)) {
    KvOFXCommunicationResultHandler* target = status->delegate();
    status->setDelegate(nullptr);
    if (target) target->jobWasCanceledLogJobID(status->job(), status->jobLog(), status->jobID());
  }
}

bool KvOFXCommunicationController::cancelJobWithID(quint64 id) {
  if (queuedJobs_) {
    for (const StatusPtr& status : std::as_const(*queuedJobs_)) {
      if (status->jobID() != id) continue;
      // The loop variable refers into the list, so removing the entry would leave it dangling; the
      // copy keeps the status alive.
      const StatusPtr keep = status;
      queuedJobs_->removeOne(keep);
      if (queuedJobs_->isEmpty()) queuedJobs_.reset();
      return true;
    }
  }
  if (runningJobs_) {
    for (const StatusPtr& status : std::as_const(*runningJobs_)) {
      if (status->jobID() != id) continue;
      const StatusPtr keep = status;
      cancelRunningStatus(keep);
      if (queuedJobs_) checkStartForJobsInQueue();
      return true;
    }
  }
  return false;
}

void KvOFXCommunicationController::cancelAllJobs() {
  // Dropped first, so no callback from the cancellations below can start one of these jobs.
  queuedJobs_.reset();
  if (!runningJobs_) return;
  const QList<StatusPtr> running = *runningJobs_;
  for (const StatusPtr& status : running) cancelRunningStatus(status);
  if (runningJobs_) runningJobs_->clear();
}

// Lists queued jobs before running ones: with 4 and 5 queued and 3 running, the result is 4, 5, 3.
std::optional<QList<quint64>> KvOFXCommunicationController::idsOfRunningJobs() const {
  QList<quint64> ids;
  for (const auto* list : {&queuedJobs_, &runningJobs_})
    if (*list)
      for (const StatusPtr& status : **list)
        if (!ids.contains(status->jobID())) ids.append(status->jobID());
  if (ids.isEmpty()) return std::nullopt;
  return ids;
}
