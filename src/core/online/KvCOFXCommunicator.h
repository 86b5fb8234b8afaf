#pragma once

#include "KvCOnlineCommunicatorBase.h"
#include "KvCOnlineJobRegistry.h"
#include "KvOFXCommunicationResultHandler.h"

#include <QtCore/QList>

#include <memory>
#include <optional>

class KavaroOFXController;
class KvCDOFXProvider;
class KvCOFXCommunicatorTargetProtocol;
class KvOFXAccount;
class KvOFXJob;
class KvOFXUserSettings;

// Connects one open database to an OFX controller, as KvCHBCICommunicator does for FinTS: starts
// jobs, remembers each job's settings and target until its end, passes the controller's reports
// on, writes the database's OFX logs ("OFX Error Logs", "OFX Logs") and forgets a stored
// password the server refused. Every job it registered ends with exactly one report to its
// target. Main thread only.
class KvCOFXCommunicator : public KvCOnlineCommunicatorBase,
                           public KvOFXCommunicationResultHandler {
 public:
  using Target = KvCOFXCommunicatorTargetProtocol;
  using Settings = KvOFXUserSettings;

  // `controller` is not owned and must outlive the communicator; null refuses every job.
  KvCOFXCommunicator(const QString& contextKey, KavaroOFXController* controller);
  // Cancels the jobs still registered, so the controller keeps no pointer to this object.
  ~KvCOFXCommunicator() override;

  KavaroOFXController* ofxController() const { return controller_; }

  bool logOFXErrors() const { return logErrors(); }
  void setLogOFXErrors(bool value) { setLogErrors(value); }
  bool logOFXCompleteCommunication() const { return logCommunication(); }
  void setLogOFXCompleteCommunication(bool value) { setLogCommunication(value); }
  quint64 maxCountOfOFXLogs() const { return maxCountOfLogs(); }
  void setMaxCountOfOFXLogs(quint64 count) { setMaxCountOfLogs(count); }
  QString maxOFXLogsKey() const { return maxLogsKey(); }
  const QUrl& ofxFolderURL() const { return folderURL(); }
  void setOfxFolderURL(const QUrl& url) { setFolderURL(url); }
  QString ofxErrorLogsFolderPath() const { return errorLogsFolderPath(); }
  QString ofxCommunicationLogsFolderPath() const { return communicationLogsFolderPath(); }
  std::optional<QStringList> ofxLogFiles() const { return logFiles(); }
  void saveCommunicationLogLogErrorError(const QString& log, const KvOFXErrorPtr& logError,
                                         KvErrorPtr* error);

  // ---- Queries of the controller's caches (none or false without an argument).
  std::optional<QList<std::shared_ptr<KvOFXAccount>>> userAccountsForOFXProvider(
      const KvCDOFXProvider* provider) const;
  bool isFIProfileAvailableForOnlineSettings(const Settings* settings) const;
  // True when an account list is cached at all, empty or not.
  bool isUserInfoAvailableForOnlineSettings(const Settings* settings) const;

  // ---- Starting jobs: the job ID, or none with `error` filled. The password must not be empty.
  std::optional<quint64> startGettingAccountInformationsForTargetError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
      KvErrorPtr* error);
  virtual std::optional<quint64> startJobForUserSettingsTargetJobError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
      const std::shared_ptr<KvOFXJob>& job, KvErrorPtr* error);
  void registerJobIDWithUserSettingsAndTarget(quint64 jobID,
                                              const std::shared_ptr<Settings>& settings,
                                              const std::shared_ptr<Target>& target);
  bool isJobRegistered(quint64 jobID) const { return registry_.contains(jobID); }
  QList<quint64> registeredJobIDs() const { return registry_.jobIDs(); }

  // The controller's answer; on YES the target hears the cancellation once.
  bool cancelJobWithID(quint64 jobID);
  bool cancelAllJobs();

  // ---- The controller's reports.
  void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvOFXJob>& job,
                                                 const std::shared_ptr<KvOFXResult>& result,
                                                 const QString& log, quint64 jobID) override;
  void jobProgressUpdateLogJobID(const std::shared_ptr<KvOFXJob>& job, float progress,
                                 const QString& log, quint64 jobID) override;
  void jobFailedWithErrorLogResultJobID(const std::shared_ptr<KvOFXJob>& job,
                                        const KvOFXErrorPtr& error, const QString& log,
                                        const std::shared_ptr<KvOFXResult>& result,
                                        quint64 jobID) override;
  // Also the jobs the controller cancels on its own (the other jobs of a refused user) end
  // here, once.
  void jobWasCanceledLogJobID(const std::shared_ptr<KvOFXJob>& job, const QString& log,
                              quint64 jobID) override;
  // Never accepts an unverified server, and asks nobody.
  bool acceptAuthenticationChallenge(const QList<QSslError>& challenge) override;

 private:
  std::optional<quint64> start(const std::shared_ptr<Settings>& settings,
                               const std::shared_ptr<Target>& target,
                               const std::shared_ptr<KvOFXJob>& job, bool goOnAfterError,
                               KvErrorPtr* error);
  void reportCanceled(quint64 jobID);

  KavaroOFXController* controller_ = nullptr;
  KvCOnlineJobRegistry<Settings, Target> registry_;
};
