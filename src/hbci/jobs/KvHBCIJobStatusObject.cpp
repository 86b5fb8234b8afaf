/*
 * Relays what a running dialog reports, after noting it on the job. A final report sets
 * dialogReported and extends the log before it calls the queue, so the queue finds both up to
 * date. TAN challenges and order notices go to the outside delegates instead, with the job ID
 * added. Each of these pointers may be null and is checked before use.
 */
#include "KvHBCIJobStatusObject.h"

#include "KvHBCICommunicationController.h"
#include "KvHBCICommunicationResultProtocol.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIJobTanChallengeDelegateProtocol.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIOrderOutcome.h"
#include "KvHBCIResultObject.h"

#include <utility>

KvHBCIJobStatusObject::KvHBCIJobStatusObject(std::shared_ptr<KvHBCIJobValues> job, quint64 jobID,
                                             KvHBCICommunicationController* communicationController)
    : communicationCtrl(communicationController),
      jobValues(std::move(job)),
      jobID_(jobID),
      resultObject_(std::make_shared<KvHBCIResultObject>()) {}

KvHBCIJobStatusObject::~KvHBCIJobStatusObject() = default;

void KvHBCIJobStatusObject::appendDialogLog(const QString& log) {
  if (!log.isEmpty()) jobLog_ += QStringLiteral("\n\n%1").arg(log);
}

void KvHBCIJobStatusObject::dialogResultLogHbciMessages(
    const std::any& result, const QString& log,
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  dialogReported = true;
  appendDialogLog(log);
  if (communicationCtrl)
    communicationCtrl->dialogForJobEndedSucessfullyResultObjHbciMessageObjects(this, result,
                                                                               messages);
}

void KvHBCIJobStatusObject::dialogCarriedOutOrderBeforeFault(const KvHBCIErrorPtr& fault) {
  // The fault is only stored in the job's result here; the queue is not called. A null fault
  // leaves the result untouched.
  if (fault) resultObject_->setObjectForKey(fault, KvHBCIOrderOutcome::laterFaultKey());
}

void KvHBCIJobStatusObject::dialogProgressUpdateLog(float progress, const QString& log) {
  // Spreads the dialog's progress over the share of the job still open after startValue. With
  // startValue 0.2, two dialogs and progress 0.5 this gives 0.2 + 0.5 * 0.8 / 2 = 0.4. Zero
  // dialogs count as finished, which also avoids a division by zero.
  const double job = dialogesToRun == 0 ? 1.0
                                        : startValue + double(progress) * (1.0 - startValue) /
                                                           double(dialogesToRun);
  // Progress never runs backwards: a further dialog starting at 0 may compute a lower value, and
  // then the old one is reported again.
  if (job > currentValue) currentValue = job;
  if (communicationCtrl) communicationCtrl->dialogForJobProgressUpdateLog(this, currentValue, log);
}

void KvHBCIJobStatusObject::dialogEndedWithErrorLogHbciMessages(
    const KvHBCIErrorPtr& error, const QString& log,
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) {
  dialogReported = true;
  appendDialogLog(log);
  if (communicationCtrl)
    communicationCtrl->dialogForJobEndedWithErrorErrorHbciMessageObjects(this, error, messages);
}

void KvHBCIJobStatusObject::dialogCanceled_log(const QString& log) {
  dialogReported = true;
  appendDialogLog(log);
  // Passes the whole job log, with this dialog's text already appended, not the dialog's text
  // alone.
  if (communicationCtrl) communicationCtrl->dialogForJobCanceledLog(this, jobLog_);
}

bool KvHBCIJobStatusObject::dialogOrderWillBeSent() {
  // Without a result target the answer is true; otherwise the target decides.
  return !delegate || delegate->jobOrderWillBeSentJobID(jobID_);
}

void KvHBCIJobStatusObject::dialogOrderOutcomeKnown() {
  if (delegate) delegate->jobOrderOutcomeKnownJobID(jobID_);
}

bool KvHBCIJobStatusObject::tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
    const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
    std::function<void(const QString& tan)> action, std::function<void()> cancelAction) {
  // False means nobody was asked, and neither callback has been handed on.
  if (!tanDelegate) return false;
  return tanDelegate->tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      challenge, hhdUcChallengeData, std::move(action), std::move(cancelAction), jobID_);
}

bool KvHBCIJobStatusObject::acceptAuthenticationChallenge(const QString& host) {
  return delegate && delegate->acceptAuthenticationChallenge(host);
}
