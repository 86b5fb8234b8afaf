#pragma once

#include "KvOFXAuthenticationChallengeHandler.h"
#include "KvOFXDialogDelegate.h"

#include <QtCore/QString>

#include <memory>

class KvOFXCommunicationController;
class KvOFXCommunicationResultHandler;
class KvOFXDialog;
class KvOFXJob;
class KvOFXUserSettings;

// The job queue's record of one accepted OFX job, and the delegate of its dialog: it turns the
// dialog's progress into the job's (never decreasing), keeps the job log and hands outcomes to
// the queue. Owned by the queue through std::shared_ptr; it owns its running dialog. The
// result target and the queue are not owned. Main thread only.
class KvOFXJobStatus : public KvOFXDialogDelegate,
                       public KvOFXAuthenticationChallengeHandler,
                       public std::enable_shared_from_this<KvOFXJobStatus> {
 public:
  KvOFXJobStatus(std::shared_ptr<KvOFXJob> job, quint64 jobID,
                 KvOFXCommunicationController* communicationController);
  ~KvOFXJobStatus() override;

  const std::shared_ptr<KvOFXJob>& job() const { return job_; }
  quint64 jobID() const { return jobID_; }
  const std::shared_ptr<const KvOFXUserSettings>& userSettings() const { return userSettings_; }
  void setUserSettings(std::shared_ptr<const KvOFXUserSettings> settings);
  KvOFXCommunicationResultHandler* delegate() const { return delegate_; }
  void setDelegate(KvOFXCommunicationResultHandler* target) { delegate_ = target; }
  const std::shared_ptr<KvOFXDialog>& runningDialog() const { return runningDialog_; }
  void setRunningDialog(std::shared_ptr<KvOFXDialog> dialog);
  const QString& jobLog() const { return jobLog_; }
  double startValue() const { return startValue_; }
  void setStartValue(double value) { startValue_ = value; }
  double currentValue() const { return currentValue_; }
  quint32 dialogesToRun() const { return dialogesToRun_; }
  void setDialogesToRun(quint32 value) { dialogesToRun_ = value; }

  // Starts a new dialog for the job (nothing without settings, FID or ORG).
  void startJob();

  void dialogResultCommunicationLog(const Responses& results, const QString& log) override;
  void dialogProgressUpdateCommunicationLog(float progress, const QString& log) override;
  void dialogEndedWithErrorResultsCommunicationLog(const KvOFXErrorPtr& error,
                                                   const Responses& results,
                                                   const QString& log) override;
  // Asks the result target; NO without one.
  bool acceptAuthenticationChallenge(const QList<QSslError>& challenge) override;

 private:
  void appendToJobLog(const QString& log);

  std::shared_ptr<KvOFXJob> job_;
  quint64 jobID_;
  std::shared_ptr<const KvOFXUserSettings> userSettings_;
  KvOFXCommunicationResultHandler* delegate_ = nullptr;
  std::shared_ptr<KvOFXDialog> runningDialog_;
  KvOFXCommunicationController* communicationCtrl_;
  QString jobLog_;
  double startValue_ = 0;
  double currentValue_ = 0;
  quint32 dialogesToRun_ = 1;
};
