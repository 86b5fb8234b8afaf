#pragma once

#include "../../core/helper/KvCTransportSettings.h"
#include "../syntax/KvHBCIError.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

class KvHBCICommunicationResultProtocol;
class KvHBCIDialogBase;
class KvHBCIJobStatusObject;
class KvHBCIJobTanChallengeDelegateProtocol;
class KvHBCIJobValues;
class KvHBCIOnlineAccountSettings;
class KvHBCIResultBankMessage;
class QObject;

// The FinTS job queue: numbers the accepted jobs (from 1, never reused), keeps each waiting
// until no job of the same bank code and user ID runs, then drives it through its dialogs one at
// a time — a parameter update when parameter data or the system ID are missing, the SEPA
// account-information and TAN-media pre-dialogs when due, then the job's own dialog (the account
// sync: balance, then statements) — and reports exactly one outcome per job to its result
// target. Queued jobs start from a 1 ms timer on the thread's event loop; dialogs report on it.
// Owns the status objects; targets and TAN delegates are not owned. Main thread only, no locks.
class KvHBCICommunicationController {
 public:
  // "UPDAndBPDUpdated", posted (sender: the controller) after a parameter-data job stored new
  // user and bank parameter data.
  static QString updAndBPDUpdatedNotification();

  explicit KvHBCICommunicationController(
      const KvCTransportSettings& transport = KvCTransportSettings());
  ~KvHBCICommunicationController();
  KvHBCICommunicationController(const KvHBCICommunicationController&) = delete;
  KvHBCICommunicationController& operator=(const KvHBCICommunicationController&) = delete;

  // The job's ID, or 0 when job, settings or target are missing. Without a bank code the ID is
  // returned and nothing runs.
  quint64 startJobWithAccountSettingsResultTargetTanDelegate(
      const std::shared_ptr<KvHBCIJobValues>& job,
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
      KvHBCICommunicationResultProtocol* target,
      KvHBCIJobTanChallengeDelegateProtocol* tanDelegate);
  // YES when a queued (silently dropped) or running (dialog cancelled, reported) job had the ID.
  bool cancelJobWithID(quint64 jobID);
  void cancelAllJobs();
  // IDs of queued and running jobs; none when there are none.
  std::optional<QList<quint64>> idsOfRunningJobs() const;
  // Drops every queued job of the status's bank code and user ID silently and cancels its
  // running ones; NO when status, settings, user ID or bank code are missing.
  bool cancelAllJobsWithThisUserOfJob(KvHBCIJobStatusObject* status);

  quint64 jobIDCounter() const { return jobIDCounter_; }
  int runningJobCount() const { return int(runningJobs_.size()); }
  int queuedJobCount() const { return int(queuedJobs_.size()); }

  // From the status objects.
  void dialogForJobEndedSucessfullyResultObjHbciMessageObjects(
      KvHBCIJobStatusObject* status, const std::any& result,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages);
  void dialogForJobEndedWithErrorErrorHbciMessageObjects(
      KvHBCIJobStatusObject* status, const KvHBCIErrorPtr& error,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages);
  void dialogForJobCanceledLog(KvHBCIJobStatusObject* status, const QString& log);
  void dialogForJobProgressUpdateLog(KvHBCIJobStatusObject* status, double progress,
                                     const QString& log);

 private:
  using StatusPtr = std::shared_ptr<KvHBCIJobStatusObject>;

  void addJobObjectForExcecution(const StatusPtr& status);
  void checkStartForJobsInQueue();
  void startJobUpdateBPDAndUPDIfNeeded(const StatusPtr& status, bool updateAllowed);
  bool startDialog(const StatusPtr& status, const std::shared_ptr<KvHBCIJobValues>& job,
                   bool asTanDelegate);
  bool isHKSPADialogAllowedForJob(const StatusPtr& status) const;
  bool isHKTABDialogAllowedForJob(const StatusPtr& status);
  QStringList getTanMediaClassesToUpdateForJob(const StatusPtr& status) const;
  bool startHKSPADialogForJob(const StatusPtr& status);
  bool startHKTABDialogForJob(const StatusPtr& status);
  bool startAccountBalanceDialogForJob(const StatusPtr& status);
  bool startGetTransactionsDialogForJob(const StatusPtr& status);
  bool isBPDOrUPDUpdatedOrNewTANMethodOrNewSystemIDForJob(const StatusPtr& status);
  void storeHKTABResult(const StatusPtr& status, const std::any& result);
  bool storeStatements(const StatusPtr& status, const std::any& result, const QString& code);
  void routeUpdateJob(const StatusPtr& status, const std::any& result);
  void preDialogsOrOwnDialog(const StatusPtr& status);

  void jobSucceeded(const StatusPtr& status);
  void jobFailed(const StatusPtr& status, const KvHBCIErrorPtr& error,
                 const std::shared_ptr<class KvHBCIResultObject>& result);
  void failWithMissingParameterData(const StatusPtr& status);
  void failWithOrganisationError(const StatusPtr& status);
  void removeFromRunning(const StatusPtr& status);
  void addToRunning(const StatusPtr& status);
  void cancelRunning(const StatusPtr& status);
  // Keeps an object that may still be on the call stack alive until control returns to the
  // event loop.
  void retire(std::shared_ptr<void> object);
  StatusPtr statusFor(KvHBCIJobStatusObject* raw) const;

  KvCTransportSettings transport_;
  quint64 jobIDCounter_ = 0;
  QList<StatusPtr> runningJobs_;
  QList<StatusPtr> queuedJobs_;
  QList<std::shared_ptr<void>> retired_;
  std::unique_ptr<QObject> context_;  // owns the timers; dropped first
};
