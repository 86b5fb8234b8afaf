#pragma once

#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOFXCommunicatorTargetProtocol.h"

// The ear of a provider pane for its connection-test jobs. The communicators hold targets weakly
// and by shared pointer, so the pane owns this small object and reports fall silent once the
// pane is gone: nothing is ever called on a freed pane. The callbacks take the job ID first.
// Main thread only.
class KvProviderPaneJobTarget : public KvCHBCICommunicatorTargetProtocol,
                                public KvCOFXCommunicatorTargetProtocol {
 public:
  struct Callbacks {
    std::function<void(quint64 jobID, float progress)> progress;
    std::function<void(quint64 jobID)> finished;
    std::function<void(quint64 jobID, const KvErrorPtr& error)> failed;
    std::function<void(quint64 jobID)> canceled;
  };
  // `owner` is the object the callbacks belong to; they run only while it lives.
  KvProviderPaneJobTarget(const QObject* owner, Callbacks callbacks)
      : owner_(owner), callbacks_(std::move(callbacks)) {}

  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>&,
                                              quint64 jobID) override {
    if (owner_ && callbacks_.finished) callbacks_.finished(jobID);
  }
  void jobProgressUpdateJobID(float progress, quint64 jobID) override {
    if (owner_ && callbacks_.progress) callbacks_.progress(jobID, progress);
  }
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64 jobID) override {
    if (owner_ && callbacks_.failed) callbacks_.failed(jobID, error);
  }
  void jobCanceledWithJobID(quint64 jobID) override {
    if (owner_ && callbacks_.canceled) callbacks_.canceled(jobID);
  }
  // The panes show no TAN prompt: the test only reads account information.
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString&, const std::optional<QByteArray>&, std::function<void(const QString&)>,
      std::function<void()>, quint64) override {
    return false;
  }
  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>&) override {
    if (owner_ && callbacks_.finished) callbacks_.finished(jobID);
  }
  void ofxJobProgressUpdate(quint64 jobID, float progress) override {
    if (owner_ && callbacks_.progress) callbacks_.progress(jobID, progress);
  }
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>&) override {
    if (owner_ && callbacks_.failed) callbacks_.failed(jobID, error);
  }
  void ofxJobWasCanceled(quint64 jobID) override {
    if (owner_ && callbacks_.canceled) callbacks_.canceled(jobID);
  }

 private:
  QPointer<const QObject> owner_;
  Callbacks callbacks_;
};
