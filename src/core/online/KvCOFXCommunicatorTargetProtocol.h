#pragma once

#include "KvError.h"

#include <memory>

class KvOFXResult;

// What the starter of an OFX job hears of it through the OFX communicator, by the job ID the
// start returned: progress, then exactly one of finished, ended with error or cancelled. Main
// thread only. The communicator holds its targets weakly: a target destroyed while its job runs
// is not called.
class KvCOFXCommunicatorTargetProtocol {
 public:
  virtual ~KvCOFXCommunicatorTargetProtocol() = default;
  virtual void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                                    const std::shared_ptr<KvOFXResult>& result) = 0;
  virtual void ofxJobProgressUpdate(quint64 jobID, float progress) = 0;
  // `result` is what the server answered before the failure, or null.
  virtual void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                          const std::shared_ptr<KvOFXResult>& result) = 0;
  virtual void ofxJobWasCanceled(quint64 jobID) = 0;
};
