#pragma once

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOFXCommunicatorTargetProtocol.h"
#include "KvWizardCtrl.h"

#include <QtCore/QPointer>

// The wizard controller's ear for its test jobs. The communicators hold targets weakly and by
// shared pointer, so the controller owns this small object; once the controller is gone (or has
// forgotten it) reports fall silent. Main thread only.
class KvWizardCtrl::Target : public KvCHBCICommunicatorTargetProtocol,
                             public KvCOFXCommunicatorTargetProtocol {
 public:
  explicit Target(KvWizardCtrl* controller) : controller_(controller) {}
  void forget() { controller_ = nullptr; }

  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>&,
                                              quint64 jobID) override {
    if (controller_) controller_->jobFinishedSuccessfully(jobID);
  }
  void jobProgressUpdateJobID(float progress, quint64 jobID) override {
    if (controller_) controller_->jobProgressUpdate(progress, jobID);
  }
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64 jobID) override {
    if (controller_) controller_->jobEndedWithError(error, jobID);
  }
  void jobCanceledWithJobID(quint64 jobID) override {
    if (controller_) controller_->jobCanceled(jobID);
  }
  // The wizard answers no TAN challenge: the test only reads account information.
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString&, const std::optional<QByteArray>&, std::function<void(const QString&)>,
      std::function<void()>, quint64) override {
    return false;
  }
  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>&) override {
    if (controller_) controller_->ofxJobFinishedSuccessfully(jobID);
  }
  void ofxJobProgressUpdate(quint64, float) override {}
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>&) override {
    if (controller_) controller_->ofxJobEndedWithError(jobID, error);
  }
  void ofxJobWasCanceled(quint64 jobID) override {
    if (controller_) controller_->ofxJobWasCanceled(jobID);
  }

 private:
  QPointer<KvWizardCtrl> controller_;
};
