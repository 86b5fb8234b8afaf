#pragma once

#include "KvCTransportSettings.h"
#include "KvOFXDialogDelegate.h"
#include "KvOFXError.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <memory>
#include <optional>

class KvOFXCacheController;
class KvOFXCommunicationResultHandler;
class KvOFXDialog;
class KvOFXJob;
class KvOFXJobStatus;
class KvOFXUserSettings;

// The job queue of the OFX library: numbers accepted jobs (from 1, never reused), runs one job
// per institution (ORG) and user ID at a time, gives each running job its dialog and routes the
// dialog's progress and outcome to the job's result target. After an authentication failure it
// cancels that user's other jobs at the institution (same FID too), each with a cancellation
// callback. Targets may start or cancel jobs inside a callback.
//
// Main thread only; not copyable. The queue owns its job statuses; result targets are not owned.
class KvOFXCommunicationController {
 public:
  static constexpr int kDefaultTransferTimeoutMs = 20000;

  KvOFXCommunicationController(std::shared_ptr<KvOFXCacheController> cache,
                               KvCTransportSettings transport);
  ~KvOFXCommunicationController();
  KvOFXCommunicationController(const KvOFXCommunicationController&) = delete;
  KvOFXCommunicationController& operator=(const KvOFXCommunicationController&) = delete;

  // The new job's ID, or none when the job, the settings, their FID or ORG, or the target is
  // missing. The job starts from the run loop after the call returns.
  std::optional<quint64> startJobUserSettingsResultTarget(
      const std::shared_ptr<KvOFXJob>& job,
      const std::shared_ptr<const KvOFXUserSettings>& settings,
      KvOFXCommunicationResultHandler* target);
  // True when a queued (removed silently) or running job (cancelled with a callback) had `id`.
  bool cancelJobWithID(quint64 id);
  // Drops queued jobs silently and cancels running ones, each with a cancellation callback.
  void cancelAllJobs();
  // The IDs of queued and running jobs, or none when there are none.
  std::optional<QList<quint64>> idsOfRunningJobs() const;

  void setTransferTimeoutMs(int milliseconds) { transferTimeoutMs_ = milliseconds; }
  int transferTimeoutMs() const { return transferTimeoutMs_; }
  // The largest answer a dialog accepts (64 MiB); tests lower it.
  void setMaximumAnswerSize(qint64 bytes) { maximumAnswerSize_ = bytes; }

  // Called by the job statuses.
  std::shared_ptr<KvOFXDialog> makeDialog();
  void addJobToRunningJobs(const std::shared_ptr<KvOFXJobStatus>& status);
  void dialogWithJobStatusFinishedSuccessfullyWithResults(
      const std::shared_ptr<KvOFXJobStatus>& status, const KvOFXDialogDelegate::Responses& results);
  void dialogForJobProgressUpdateLog(const std::shared_ptr<KvOFXJobStatus>& status, double progress,
                                     const QString& log);
  void dialogWithJobStatusEndedWithErrorResultObjects(
      const std::shared_ptr<KvOFXJobStatus>& status, const KvOFXErrorPtr& error,
      const KvOFXDialogDelegate::Responses& results);

 private:
  using StatusPtr = std::shared_ptr<KvOFXJobStatus>;

  quint64 getFreeJobID() { return ++jobIDCounter_; }
  void addJobObjectForExcecution(const StatusPtr& status);
  void checkStartForJobsInQueue();
  void removeJobFromRunningJobs(const StatusPtr& status);
  static bool isAnotherJobForBankAndUserOfJobInJobArray(const StatusPtr& status,
                                                        const QList<StatusPtr>& jobs);
  void cancelAllJobsWithThisUserOfJob(const StatusPtr& status);
  void cancelRunningStatus(const StatusPtr& status);

  std::shared_ptr<KvOFXCacheController> cache_;
  KvCTransportSettings transport_;
  int transferTimeoutMs_ = kDefaultTransferTimeoutMs;
  qint64 maximumAnswerSize_;
  quint64 jobIDCounter_ = 0;
  std::optional<QList<StatusPtr>> queuedJobs_;
  std::optional<QList<StatusPtr>> runningJobs_;
  // Delayed queue checks die with the queue.
  QObject timerContext_;
};
