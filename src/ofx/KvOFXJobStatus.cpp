/*
 * Links one job to its dialog and the queue: startJob() registers the record and starts the
 * dialog, whose callbacks then update progress and log here before being passed to the queue. It
 * must be owned by a std::shared_ptr before starting, because these methods call
 * shared_from_this().
 */
#include "KvOFXJobStatus.h"

#include "KvOFXCommunicationController.h"
#include "KvOFXCommunicationResultHandler.h"
#include "KvOFXDialog.h"
#include "KvOFXJob.h"
#include "KvOFXUserSettings.h"

#include <utility>

// The log header reads the member job_, since the parameter has been moved from by then; this
// relies on job_ being declared before jobLog_.
KvOFXJobStatus::KvOFXJobStatus(std::shared_ptr<KvOFXJob> job, quint64 jobID,
                               KvOFXCommunicationController* communicationController)
    : job_(std::move(job)),
      jobID_(jobID),
      communicationCtrl_(communicationController),
      jobLog_(QStringLiteral("OFX Job: %1\n").arg(job_ ? job_->jobName() : QString())) {}

// The dialog was given a plain pointer to this object as its delegate, so it is cancelled before
// that pointer dies.
KvOFXJobStatus::~KvOFXJobStatus() {
  if (runningDialog_) runningDialog_->cancel();
}

void KvOFXJobStatus::setUserSettings(std::shared_ptr<const KvOFXUserSettings> settings) {
  userSettings_ = std::move(settings);
}

void KvOFXJobStatus::setRunningDialog(std::shared_ptr<KvOFXDialog> dialog) {
  runningDialog_ = std::move(dialog);
}

void KvOFXJobStatus::startJob() {
  if (!userSettings_ || userSettings_->financialInstituteID().isEmpty() ||
      userSettings_->financialInstituteOrganization().isEmpty())
    return;
  const auto keep = shared_from_this();
  runningDialog_ = communicationCtrl_->makeDialog();
  communicationCtrl_->addJobToRunningJobs(keep);
  // The local copy keeps the dialog alive through the call even if runningDialog_ is replaced
  // meanwhile.
  const auto dialog = runningDialog_;
  dialog->startDialogForJobUserSettingsDelegate(job_, userSettings_.get(), this);
}

void KvOFXJobStatus::appendToJobLog(const QString& log) {
  if (!log.isEmpty()) jobLog_ += QStringLiteral("\n") + log;
}

void KvOFXJobStatus::dialogProgressUpdateCommunicationLog(float progress, const QString& log) {
  const auto keep = shared_from_this();
  // Avoids dividing by zero: with no dialogs to run, the job counts as complete.
  if (dialogesToRun_ == 0) {
    currentValue_ = 1;
  } else {
    // Spreads the range left after startValue_ over the dialogs: start 0.5, two dialogs and
    // progress 0.5 give 0.5 + 0.5 * 0.5 / 2 = 0.625.
    const double candidate = startValue_ + progress * (1 - startValue_) / dialogesToRun_;
    if (candidate > currentValue_) currentValue_ = candidate;
  }
  communicationCtrl_->dialogForJobProgressUpdateLog(keep, currentValue_, log);
}

void KvOFXJobStatus::dialogResultCommunicationLog(const Responses& results, const QString& log) {
  // Holds this record until the method returns, even if the queue drops its own reference.
  const auto keep = shared_from_this();
  // Logged first, so the queue finds the complete job log when it is told.
  appendToJobLog(log);
  communicationCtrl_->dialogWithJobStatusFinishedSuccessfullyWithResults(keep, results);
}

void KvOFXJobStatus::dialogEndedWithErrorResultsCommunicationLog(const KvOFXErrorPtr& error,
                                                                 const Responses& results,
                                                                 const QString& log) {
  const auto keep = shared_from_this();
  appendToJobLog(log);
  communicationCtrl_->dialogWithJobStatusEndedWithErrorResultObjects(keep, error, results);
}

bool KvOFXJobStatus::acceptAuthenticationChallenge(const QList<QSslError>& challenge) {
  return delegate_ ? delegate_->acceptAuthenticationChallenge(challenge) : false;
}
