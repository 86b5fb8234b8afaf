#pragma once

#include "KvCOnlineCommunicatorBase.h"
#include "KvCOnlineJobRegistry.h"
#include "KvHBCICommunicationResultProtocol.h"
#include "KvHBCIJobTanChallengeDelegateProtocol.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <memory>
#include <optional>

class KavaroHBCIController;
class KvCDHBCIProvider;
class KvCHBCICommunicatorTargetProtocol;
class KvCOpenDatabaseManager;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIUPDAccountObject;
class KvHBCI_HKKAZ_JobValues;

// Connects one open database to the process-wide FinTS controller: starts jobs with the
// database's context key, remembers each job's settings and target until its end, passes the
// controller's reports on, writes the database's FinTS logs ("HBCI Error Logs", "HBCI Logs")
// and forgets a stored PIN the bank refused. Every job it registered ends with exactly one
// report to its target. Main thread only; the controller calls back on the main thread.
//
// Every order of a job (a message with its segment or its TAN) is written into the database's
// orders in doubt before it goes to the bank, and settled when the bank's answer to it was read
// (KvCOrdersInDoubt): an order that cannot be written down is not sent.
//
// Server certificates are verified by the transport against the system's trust store; an
// untrusted server is refused, never offered to the user.
class KvCHBCICommunicator : public KvCOnlineCommunicatorBase,
                            public KvHBCICommunicationResultProtocol,
                            public KvHBCIJobTanChallengeDelegateProtocol {
 public:
  using Target = KvCHBCICommunicatorTargetProtocol;
  using Settings = KvHBCIOnlineAccountSettings;

  // Reads the log switches of the context key (writing their defaults when missing); without a
  // key both stay off.
  explicit KvCHBCICommunicator(const QString& contextKey);
  // Cancels the jobs still registered, so the controller keeps no pointer to this object.
  ~KvCHBCICommunicator() override;

  KavaroHBCIController& hbciManager() const;

  bool logHBCIErrors() const { return logErrors(); }
  void setLogHBCIErrors(bool value) { setLogErrors(value); }
  bool logHBCICompleteCommunication() const { return logCommunication(); }
  void setLogHBCICompleteCommunication(bool value) { setLogCommunication(value); }
  quint64 maxCountOfHBCILogs() const { return maxCountOfLogs(); }
  void setMaxCountOfHBCILogs(quint64 count) { setMaxCountOfLogs(count); }
  QString maxHBCILogsKey() const { return maxLogsKey(); }
  const QUrl& hbciFolderURL() const { return folderURL(); }
  void setHbciFolderURL(const QUrl& url) { setFolderURL(url); }
  QString hbciErrorLogsFolderPath() const { return errorLogsFolderPath(); }
  QString hbciCommunicationLogsFolderPath() const { return communicationLogsFolderPath(); }
  std::optional<QStringList> hbciLogFiles() const { return logFiles(); }
  // With a banking error the log is an error log.
  void saveCommunicationLogLogErrorError(const QString& log, const KvHBCIErrorPtr& logError,
                                         KvErrorPtr* error);

  // The open database the orders of its jobs are written into before they go out; none (the
  // default) writes nothing. Not owned: it outlives the communicator.
  void setOrdersInDoubtDatabase(KvCOpenDatabaseManager* database) { ordersDatabase_ = database; }

  // ---- Queries of the controller's caches (none or false without an argument).
  std::optional<QList<std::shared_ptr<KvHBCIUPDAccountObject>>> updAccountsForHBCIProvider(
      const KvCDHBCIProvider* provider) const;
  bool isBPDAvailableForOnlineSettings(const Settings* settings) const;
  bool isUPDAvailableForOnlineSettings(const Settings* settings) const;
  virtual bool isJobSupportedForOnlineSettings(const QString& jobCode,
                                               const Settings* settings) const;

  // ---- Starting jobs: the job ID, or none with `error` filled (an error held before becomes
  // the sub-error). A PIN/TAN profile needs a non-empty PIN; chip card and key file do not.
  std::optional<quint64> startGettingAccountInformationsForTargetError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
      KvErrorPtr* error);
  virtual std::optional<quint64> startBalanceAndTransactionsForTargetJobValuesError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
      const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& jobValues, KvErrorPtr* error);
  virtual std::optional<quint64> startJobForAccountSettingsTargetJobValuesError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>& target,
      const std::shared_ptr<KvHBCIJobValues>& jobValues, KvErrorPtr* error);
  void registerJobIDWithOnlineSettingsAndTarget(quint64 jobID,
                                                const std::shared_ptr<Settings>& settings,
                                                const std::shared_ptr<Target>& target);
  bool isJobRegistered(quint64 jobID) const { return registry_.contains(jobID); }
  QList<quint64> registeredJobIDs() const { return registry_.jobIDs(); }

  // The controller's answer. A job the controller dropped without a report (still queued) is
  // reported cancelled here, so its target hears its end.
  bool cancelJobWithID(quint64 jobID);
  // True when every registered job could be cancelled (also when there is none).
  bool cancelAllJobs();

  // "_HBCI_JOB_NAME_BPD_AND_UPD" for exactly the parameter-data job, else "_HBCI_JOB_NAME_UNKNOWN".
  static QString localizedJobNameFor(const KvHBCIJobValues* job);

  // ---- The controller's reports.
  void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                                 const QString& log, quint64 jobID) override;
  void jobProgressUpdateLogJobID(float progress, const QString& log, quint64 jobID) override;
  void jobEndedWithErrorLogResultJobID(const KvHBCIErrorPtr& error, const QString& log,
                                       const std::shared_ptr<KvHBCIResultObject>& result,
                                       quint64 jobID) override;
  void jobWasCanceledWithJobIDCommunicationLog(quint64 jobID, const QString& log) override;
  bool jobOrderWillBeSentJobID(quint64 jobID) override;
  void jobOrderOutcomeKnownJobID(quint64 jobID) override;
  // Never accepts an unverified server, and asks nobody.
  bool acceptAuthenticationChallenge(const QString& host) override;
  bool tanForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) override;

 private:
  std::optional<quint64> start(const std::shared_ptr<Settings>& settings,
                               const std::shared_ptr<Target>& target,
                               const std::shared_ptr<KvHBCIJobValues>& job, bool goOnAfterError,
                               KvErrorPtr* error);
  void reportCanceled(quint64 jobID);
  void cancelOtherJobsOfUser(const Settings& refused);

  KvCOnlineJobRegistry<Settings, Target> registry_;
  KvCOpenDatabaseManager* ordersDatabase_ = nullptr;  // not owned
  // The record of each job's order written before it went out and not settled yet.
  QHash<quint64, QString> orderRecords_;
};
