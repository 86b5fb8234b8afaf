#pragma once

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvCOFXCommunicatorTargetProtocol.h"
#include "Decimal.h"
#include "KvError.h"
#include "SecureBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class KvAccountSyncManagerDataObject;
class KvCDAccount;
class KvCDBasisEntry;
class KvCDEntry;
class KvCDHBCIProvider;
class KvCDateFormatter;
class KvCNumberFormatter;
class KvHBCIDKKKUTransaction;
class KvMT940Balance;
class KvMT940Transaction;
class KvOFXStatementTransaction;
class KvCDOnlineProvider;
class KvCDOnlineProviderRelation;
class QObject;
class QTimer;
class KvCHBCICommunicator;
class KvCOFXCommunicator;
class KvCOnlineAccountSyncDelegateProtocol;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;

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

  // The sort and kind texts of OFX transaction types; the type itself when unknown, none for an
  // empty type.
  static std::optional<QString> ofxTransactionKindWithOriginalKindIsNegativAmount(
      const QString& type, bool negative);

  // None for a missing ID (the file form: for 0).
  static std::optional<QString> jobIDIdentifier_HBCI(std::optional<quint64> jobID);
  static std::optional<QString> jobIDIdentifier_OFX(std::optional<quint64> jobID);
  static std::optional<QString> jobIDIdentifier_OFXFILE(quint64 number);

  // None of the objects is owned; all outlive the manager.
  // `importTickInterval` is the pause in milliseconds before a queued import starts; its ticks
  // then follow each other as soon as the event loop is free, each a few milliseconds of work.
  KvCOnlineAccountSyncManager(KvCOpenDatabaseManager* openDatabaseManager,
                              KvCOnlineManager* onlineManager, KvCHBCICommunicator* hbci,
                              KvCOFXCommunicator* ofx, int importTickInterval = 100);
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
  // the account, with a copy of `pin` (held masked while it waits).
  bool performStartTestsForImidiatlyAccountSync(KvCDAccount* account,
                                                KvCOnlineAccountSyncDelegateProtocol* target,
                                                const kvp::SecureBuffer& pin,
                                                const QString& jobType, KvErrorPtr* error,
                                                const std::optional<QDateTime>& specialMinDate,
                                                bool queueJobIfNecessary,
                                                bool checkInWaitingQueue = true);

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
  bool hasRunningJobs() const { return !running_.empty(); }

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
  // Fetches the missing parameter data of PIN/TAN providers with a synchronisation the user
  // scheduled (each after a PIN prompt); `only` limits it to that provider.
  void makeUPDAndBPDAvailable(const KvCDHBCIProvider* only = nullptr);
  void startAutoProviderBPDAndUPDUpdateWithPINForProvider(const QString& pin,
                                                          KvCDHBCIProvider* provider);
  // The armed timer's interval in milliseconds; none when no timer is pending.
  std::optional<qint64> autoJobsTimerInterval() const;
  const QList<KvCDOnlineProviderRelation*>& pinQueue() const { return pinQueue_; }
  bool isAkingForPIN() const { return isAkingForPIN_; }

  // ---- Import data of bank transactions and the recognition of transactions seen before.
  // Entries this run has recognised, attached or created; never matched again in the run.
  using Doubles = QSet<KvCDBasisEntry*>;
  // A transaction's import data and its archive, made ahead of its batch on a helper thread.
  struct PreparedImportData {
    QString source;
    QVariantMap dict;
    QByteArray archive;
    // The `import_data_identifier` of an OFX transaction; null when made at its import.
    QString identifier;
  };
  QVariantMap importDataDictFromMT940Transaction(const KvMT940Transaction& transaction) const;
  QVariantMap importDataDictFromDKKKUTransaction(const KvHBCIDKKKUTransaction& transaction) const;
  QVariantMap importDataDictFromOFXTransaction(const KvOFXStatementTransaction& transaction) const;
  // `import_data_identifier`: "M/d/y" date "#" US amount ("1/5/2024#-1,234.50"); empty without
  // a date or an amount.
  QString importDataIdentifierForDateAmount(const QDateTime& date,
                                            const std::optional<kvp::Decimal>& amount);
  static std::optional<QString> makeCompareableStringFromStringsArray(
      const std::optional<QStringList>& texts);
  bool isKavaro3ImportDataDictEqualToMT940Transaction(const std::optional<QVariantMap>& dict,
                                                      const KvMT940Transaction* transaction);
  bool isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(
      const std::optional<QVariantMap>& dict, const KvHBCIDKKKUTransaction* transaction) const;
  // The new entry, or null when the transaction was skipped, recognised or attached to an
  // entry typed by hand. `newEntries` may be null.
  KvCDEntry* importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
      const KvMT940Transaction* transaction, KvCDAccount* account, Doubles& doubles,
      QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
      const PreparedImportData* prepared = nullptr);
  KvCDEntry* importSingleDKKKUTransactionToAccountDoublesNewEntriesImportSettings(
      const KvHBCIDKKKUTransaction* transaction, KvCDAccount* account, Doubles& doubles,
      QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
      const PreparedImportData* prepared = nullptr);
  KvCDEntry* importSingleOFXTransactionToAccountDoublesNewEntriesImportSettings(
      const KvOFXStatementTransaction* transaction, KvCDAccount* account, Doubles& doubles,
      QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
      const PreparedImportData* prepared = nullptr);

  // ---- Texts of imported transactions (Kill spaces / format words as the connection says).
  QString titleFromMT940TransactionKillUselessSpacesFormatWords(const KvMT940Transaction* t,
                                                                bool kill, bool format) const;
  QString titleFromDKKKUTransactionKillUselessSpacesFormatWords(const KvHBCIDKKKUTransaction* t,
                                                                bool kill, bool format) const;
  QString titleFromOFXTransactionKillUselessSpacesFormatWords(const KvOFXStatementTransaction* t,
                                                              bool kill, bool format) const;
  // Null when there is no partner text.
  QString transferTextFromMT940TransactionKillUselessSpacesFormatWords(const KvMT940Transaction* t,
                                                                       bool kill,
                                                                       bool format) const;
  QString transferTextFromDKKKUTransactionKillUselessSpacesFormatWords(
      const KvHBCIDKKKUTransaction* t, bool kill, bool format) const;
  QString transferTextFromOFXTransactionKillUselessSpacesFormatWords(
      const KvOFXStatementTransaction* t, bool kill, bool format) const;
  // The bank transaction as a small page beside the stored entry; every bank value is escaped.
  QString localizedHTMLDescriptionFromMT940Transaction(const KvMT940Transaction* t);
  QString localizedHTMLDescriptionFromDKKKUTransaction(const KvHBCIDKKKUTransaction* t) const;
  QString localizedHTMLDescriptionFromOFXTransaction(const KvOFXStatementTransaction* t) const;
  // True when the entry got a contact (found, or made when `autoCreateContact`).
  bool assignContactToEntryAutoCreateContact(KvCDEntry* entry, bool autoCreateContact);

  // ---- The import queue: one job after the other, a batch of 5 per tick.
  void importOFXTransactionsFromFileImportToAccountWithImportSettings(
      const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
      const std::optional<QVariantMap>& settings);
  // Arms the tick after `interval` milliseconds (the manager's pause when not given).
  void startBatchTransactionImport(std::optional<int> interval = std::nullopt);
  void importNextTransactions();
  void cancelAllTransactionImports();
  // Bank transactions of the three kinds (shared pointers); other objects are passed over.
  // `prepared`, when given, holds each object's import data made ahead (null: made here).
  void importTransactionsToAccountDoublesNewEntriesImportSettings(
      const QList<std::any>& objects, KvCDAccount* account, Doubles& doubles,
      QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
      const QList<const PreparedImportData*>& prepared = {});
  void importDayBalancesNewEntriesToAccount(const QList<std::shared_ptr<KvMT940Balance>>& balances,
                                            QList<KvCDEntry*>* newEntries, KvCDAccount* account);
  void importSingleMT940BalanceNewEntriesToAccount(const KvMT940Balance* balance,
                                                   QList<KvCDEntry*>* newEntries,
                                                   KvCDAccount* account);
  // The import settings a job starts with: from a connection's settings, or (file) from the
  // options of the file import.
  static QVariantMap importSettingsFromConnectionSettings(
      const std::optional<QVariantMap>& settings, bool fileImport);
  // Jobs waiting in the import queue (for tests and the benchmark).
  qsizetype importQueueCount() const;
  bool isImportTickArmed() const { return importTimerExists_; }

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
  // The question whether a hand-made entry and a bank transaction are the same: 0 no, 1 yes,
  // 3 yes and from now on without asking. Modal; the main app manager's window.
  virtual int askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB);
  // Asks the window for the PIN of the provider (the open database's prompts); false with an
  // error when it cannot ask. `result` gets the PIN (empty for a chip card).
  virtual bool requestPINForProvider(KvCDOnlineProvider* provider, kvp::ManagedObject* userInfo,
                                     const std::function<void(const QString& pin)>& result,
                                     const std::function<void()>& cancel, KvErrorPtr* error);

 private:
  // The PIN goes on from here only masked: into a waiting entry or the job's settings.
  void startAccountSync(KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target,
                        const kvp::SecureBuffer& pin, KvErrorPtr* error,
                        const std::optional<QDateTime>& specialMinDate);
  void startStockSync(const QString& jobType, KvCDAccount* account,
                      KvCOnlineAccountSyncDelegateProtocol* target, const kvp::SecureBuffer& pin,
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

  struct ImportJob;
  struct SingleImport;
  struct IdentifierIndex;
  // The import data of a bank transaction of the three kinds (empty for other objects); reads
  // nothing but the transaction and the given formatters (the calling thread's own), so helper
  // threads may call it.
  PreparedImportData prepareImportData(const std::any& value, KvCDateFormatter& usDate,
                                       KvCNumberFormatter& usNumber) const;
  // Starts making the job's import data on helper threads, in the order the tick takes them.
  void prepareImportDataAhead(ImportJob& job) const;
  KvCDEntry* importSingle(SingleImport& item, KvCDAccount* account, Doubles& doubles,
                          QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
                          const PreparedImportData* prepared);
  bool attachToHandMadeEntry(SingleImport& item, KvCDEntry* entry, Doubles& doubles,
                             QVariantMap& importSettings);
  // An account without currency takes the one its statement is in (`code` as the bank wrote it).
  void adoptCurrencyOfStatementForAccount(const QString& code, KvCDAccount* account);
  void queueStatementImport(const QString& identifier, KvCDAccount* account,
                            const std::optional<kvp::Decimal>& balance, bool hasBalanceObject,
                            QList<std::any> transactions,
                            const std::optional<QList<std::shared_ptr<KvMT940Balance>>>& balances,
                            bool ofx);
  // Starts the import timer: `interval` milliseconds, the import tick interval when none.
  void armImportTick(std::optional<int> interval = std::nullopt);
  bool isCurrentImportAlive(KvCDAccount* account) const;
  void notifyImportedEntries(const ImportJob& job, KvCDAccount* account) const;
  KvCDateFormatter* mt940DateFormatter();
  KvCTransactionsManager* transactionsManager() const;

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
  // Providers whose missing parameter data a due synchronisation asked for in this session.
  QSet<const KvCDHBCIProvider*> parameterDataAsked_;
  std::unique_ptr<QObject> timerContext_;  // owns the timers; deleting it cancels them
  QTimer* autoJobsTimer_ = nullptr;        // child of timerContext_

  // The import queue, oldest job first; none until the first job and after it ran empty.
  std::optional<QList<std::shared_ptr<ImportJob>>> transactionsToImportArray_;
  std::shared_ptr<ImportJob> currentImportJob_;  // the job of the running tick
  std::unique_ptr<QTimer> transactionImportTimer_;
  int importTickInterval_ = 100;
  bool importTimerExists_ = false;  // armed, or its tick is running
  bool importAborted_ = false;      // the running tick's job went away during a question
  bool importTickRunning_ = false;
  bool databaseClosed_ = false;
  std::shared_ptr<IdentifierIndex> identifierIndex_;  // of the current import job
  std::unique_ptr<KvCDateFormatter> mt940DateFormatter_;
  std::unique_ptr<KvCDateFormatter> usDateFormatter_;
  std::unique_ptr<KvCNumberFormatter> usNumberFormatter_;
};
