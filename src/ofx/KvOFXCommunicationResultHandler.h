#pragma once

#include "KvOFXAuthenticationChallengeHandler.h"
#include "KvOFXError.h"

#include <QtCore/QString>

#include <memory>

class KvOFXJob;
class KvOFXResult;

// The caller's side of an OFX job: progress, and exactly one final callback (finished, failed or
// cancelled), after which the library never calls it for that job again. Callbacks arrive on
// the thread that started the job; the target may start or cancel jobs inside them. The library
// does not own the target, which must outlive its jobs.
class KvOFXCommunicationResultHandler : public KvOFXAuthenticationChallengeHandler {
 public:
  ~KvOFXCommunicationResultHandler() override = default;

  virtual void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvOFXJob>& job,
                                                         const std::shared_ptr<KvOFXResult>& result,
                                                         const QString& log, quint64 jobID) = 0;
  // `progress` from 0 to 1; never decreasing for one job.
  virtual void jobProgressUpdateLogJobID(const std::shared_ptr<KvOFXJob>& job, float progress,
                                         const QString& log, quint64 jobID) = 0;
  virtual void jobFailedWithErrorLogResultJobID(const std::shared_ptr<KvOFXJob>& job,
                                                const KvOFXErrorPtr& error, const QString& log,
                                                const std::shared_ptr<KvOFXResult>& result,
                                                quint64 jobID) = 0;
  virtual void jobWasCanceledLogJobID(const std::shared_ptr<KvOFXJob>& job, const QString& log,
                                      quint64 jobID) = 0;
};
