#pragma once

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOFXCommunicatorTargetProtocol.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class KvAccountSyncManagerDataObject;
class KvCDAccount;
class KvCDHBCIProvider;
class KvCDOnlineProvider;
class KvCDOnlineProviderRelation;
class QObject;
class QTimer;
class KvCHBCICommunicator;
class KvCOFXCommunicator;
class KvCOnlineAccountSyncDelegateProtocol;
class KvCOnlineManager;
class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// The account synchronisations of one open database: which jobs run and which wait, the tests
// that let a job start, wait or be refused, the start of each kind at the HBCI or OFX
// communicator, and what their reports mean for the account and the job's target. At most one
// job runs per account; a job of another kind for a busy account waits and starts when that one
// has ended. Main thread only; held shared (the communicators hold their targets weakly).
//
// Every started job ends with exactly one importFinishedFor to its target, unless its account
// was deleted meanwhile (then the job is dropped without touching the account).
class KvCOnlineAccountSyncManager
    : public KvCHBCICommunicatorTargetProtocol,
      public KvCOFXCommunicatorTargetProtocol,
      public std::enable_shared_from_this<KvCOnlineAccountSyncManager> {
 public:
  using Entry = std::shared_ptr<KvAccountSyncManagerDataObject>;

  // The job types.
  static QString normalSync() { return QStringLiteral("normalSync"); }
  static QString recurringStockSync() { return QStringLiteral("recurringStockSync"); }
  static QString recurringSepaStockSync() { return QStringLiteral("recurringSepaStockSync"); }
  static QString dateBasedTransactionsStockSync() {
    return QStringLiteral("dateBasedTransactionsStockSync");
  }
  static QString dateBasedSepaTransactionsStockSync() {
    return QStringLiteral("dateBasedSepaTransactionsStockSync");
  }
  static QString fileImportSyncType() { return QStringLiteral("fileImportSyncType"); }

  // Whether two entries carry one bank transaction, by the import data each import stored
  // (also used by the database merge). The MT940 form takes the two "mt940DataDict"
  // dictionaries, the others the whole "hbci_dkkku" and "ofx_transaction" dictionaries; none
  // stands for an entry without such data.
  static bool sameMT940ImportDataDictsDictB(const std::optional<QVariantMap>& dictA,
                                            const std::optional<QVariantMap>& dictB);
  static bool sameDKKKUImportDataDictsDictB(const std::optional<QVariantMap>& dictA,
                                            const std::optional<QVariantMap>& dictB);
  static bool sameOFXImportDataDictsDictB(const std::optional<QVariantMap>& dictA,
                                          const std::optional<QVariantMap>& dictB);

  // None for a missing ID (the file form: for 0).
  static std::optional<QString> jobIDIdentifier_HBCI(std::optional<quint64> jobID);
  static std::optional<QString> jobIDIdentifier_OFX(std::optional<quint64> jobID);
  static std::optional<QString> jobIDIdentifier_OFXFILE(quint64 number);

  // None of the objects is owned; all outlive the manager.
  KvCOnlineAccountSyncManager(KvCOpenDatabaseManager* openDatabaseManager,
                              KvCOnlineManager* onlineManager, KvCHBCICommunicator* hbci,
                              KvCOFXCommunicator* ofx);
  ~KvCOnlineAccountSyncManager() override;
  KvCOnlineAccountSyncManager(const KvCOnlineAccountSyncManager&) = delete;
  KvCOnlineAccountSyncManager& operator=(const KvCOnlineAccountSyncManager&) = delete;

  void databaseWillBeClosed();

  // ---- Starting jobs; nothing for a missing account. Refusals fill `error` (chained).
  void startAccountSyncForTargetPinErrorSpecialMinDate(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      KvErrorPtr* error, const std::optional<QDateTime>& specialMinDate);
  void startRecurringTransactionsStockSyncForTargetPinError(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      KvErrorPtr* error);
  void startRecurringSepaTransactionsStockSyncForTargetPinError(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      KvErrorPtr* error);
  void startDateBasedTransactionsStockSyncForTargetPinError(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      KvErrorPtr* error);
  void startDateBasedSepaTransactionsStockSyncForTargetPinError(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      KvErrorPtr* error);
  // Every order job the account's bank supports, in the order HKCDB, HKCSB, HKDAB, HKTUB.
  void startAccountOrdersSyncForTargetPinError(KvCDAccount* account,
                                               KvCOnlineAccountSyncDelegateProtocol* target,
                                               const QString& pin, KvErrorPtr* error);

  // True when the job may start now; queues it (when allowed) behind another kind running for
  // the account.
  bool performStartTestsForImidiatlyAccountSync(
      KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
      const QString& jobType, KvErrorPtr* error, const std::optional<QDateTime>& specialMinDate,
      bool queueJobIfNecessary, bool checkInWaitingQueue = true);

  // ---- Queue and state.
  void startWaitingJobsFromQueue();
  void suspendStartingNewJobs();
  void resumeStartingNewJobsWithOption(bool option);
  qint64 suspendStartingNewJobsCount() const { return suspendCount_; }
  bool isImportingTransactionsOrOtherData() const;
  bool isImportingForAnyAccount() const;
  bool isImportingForAccount(const KvCDAccount* account) const;
  bool isHBCIJobSupportedForAccount(const QString& jobCode, KvCDAccount* account);
  // Snapshots for tests and windows.
  QList<Entry> waitingJobs() const { return waiting_; }
  std::map<QString, Entry> runningJobs() const { return running_; }

  // ---- Automatic synchronisation and the PIN queue.
  // Once after the database opened: parameter data, the connections synchronised at opening,
  // then the timer.
  void startAutomaticOnlineAccountSyncing();
  // Starts every due connection and arms the timer for the next one (at most one day ahead;
  // it re-plans when it fires).
  void updateAutomaticOnlineAccountSyncing();
  // True when the connection was queued for its PIN; `error` is left alone.
  bool startOptimizedOnlineSyncForRelationError(KvCDOnlineProviderRelation* relation,
                                                KvErrorPtr* error);
  void workOnPinQueue();
  void startAutoAccountSyncWithPINForRelation(const QString& pin,
                                              KvCDOnlineProviderRelation* relation);
  void cancelAutoAccountSyncForRelation(KvCDOnlineProviderRelation* relation);
  void makeUPDAndBPDAvailable();
  void startAutoProviderBPDAndUPDUpdateWithPINForProvider(const QString& pin,
                                                          KvCDHBCIProvider* provider);
  // The armed timer's interval in milliseconds; none when no timer is pending.
  std::optional<qint64> autoJobsTimerInterval() const;
  const QList<KvCDOnlineProviderRelation*>& pinQueue() const { return pinQueue_; }
  bool isAkingForPIN() const { return isAkingForPIN_; }

  // ---- Reports of the HBCI communicator.
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                              quint64 jobID) override;
  void jobProgressUpdateJobID(float progress, quint64 jobID) override;
  void jobEndedWithErrorResultJobID(const KvErrorPtr& error,
                                    const std::shared_ptr<KvHBCIResultObject>& result,
                                    quint64 jobID) override;
  void jobCanceledWithJobID(quint64 jobID) override;
  // Account synchronisations never show a TAN prompt.
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) override;

  // ---- Reports of the OFX communicator.
  void ofxJobFinishedSuccessfullyWithResult(quint64 jobID,
                                            const std::shared_ptr<KvOFXResult>& result) override;
  void ofxJobProgressUpdate(quint64 jobID, float progress) override;
  void ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                  const std::shared_ptr<KvOFXResult>& result) override;
  void ofxJobWasCanceled(quint64 jobID) override;

 protected:
  // The import of a statement result. Until the import exists, the job ends at once.
  virtual void importBalanceAndTransactionsResultObjectForHBCIJobID(
      const std::shared_ptr<KvHBCIResultObject>& result, const QString& identifier);
  virtual void importOFXBalanceAndTransactionsResultObjectForOFXJobID(
      const std::shared_ptr<KvOFXResult>& result, const QString& identifier);
  // Tells the entry's target that the job ended and removes the entry.
  void finishEntry(const QString& identifier);
  // Asks the window for the PIN of the provider (the open database's prompts); false with an
  // error when it cannot ask. `result` gets the PIN (empty for a chip card).
  virtual bool requestPINForProvider(KvCDOnlineProvider* provider, kvp::ManagedObject* userInfo,
                                     const std::function<void(const QString& pin)>& result,
                                     const std::function<void()>& cancel, KvErrorPtr* error);

 private:
  void startStockSync(const QString& jobType, KvCDAccount* account,
                      KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
                      KvErrorPtr* error);
  void startJobOfType(const Entry& entry, KvErrorPtr* error);
  void fileRunning(const QString& identifier, KvCDAccount* account, const QString& jobType,
                   KvCOnlineAccountSyncDelegateProtocol* target);
  // The live entry, or none; an entry whose account was deleted is dropped here.
  Entry liveEntry(const QString& identifier);
  void noteImportTry(KvCDAccount* account) const;
  void routeHBCIResult(const std::shared_ptr<KvHBCIResultObject>& result,
                       const QString& identifier);
  void finished(const std::optional<QString>& identifier, bool hasResult,
                const std::function<void(const QString&)>& route);
  void endedWithError(const std::optional<QString>& identifier, const KvErrorPtr& error, bool ofx);
  void canceled(const std::optional<QString>& identifier);
  void afterJobEnd();
  void removeWaitingJobsOfLogin(KvCDAccount* account, KvCDOnlineProvider* provider, bool ofx);

  void stopAutoJobsTimer();
  void countAutomaticStart() const;
  void presentError(const KvErrorPtr& error) const;
  void startRelationWithPin(KvCDOnlineProviderRelation* relation, const QString& pin);

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;
  KvCOnlineManager* onlineManager_ = nullptr;
  KvCHBCICommunicator* hbci_ = nullptr;
  KvCOFXCommunicator* ofx_ = nullptr;
  qint64 suspendCount_ = 0;
  quint64 ofxFileImportFreeJobID_ = 1;
  QList<Entry> waiting_;
  std::map<QString, Entry> running_;
  QList<KvCDOnlineProviderRelation*> pinQueue_;
  bool isAkingForPIN_ = false;
  std::unique_ptr<QObject> timerContext_;  // owns the timers; deleting it cancels them
  QTimer* autoJobsTimer_ = nullptr;        // child of timerContext_
};
