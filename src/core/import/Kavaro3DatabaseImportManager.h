#pragma once

#include "SecureBuffer.h"
#include "Kavaro3DatabaseImportManagerInterface.h"
#include "KvError.h"
#include "KvMapTable.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class KvCCountryManager;
class QThread;

namespace kvp {
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
}  // namespace kvp

// Turns one database package of the previous major version into a new database of its own.
// The worker thread opens the old store read-only (a plain SQLite file of the old table layout,
// decrypted first into a private temporary folder when the package is encrypted), checks the
// user's password against the old user record, builds a new package in a private temporary
// folder (owner-only, inside the application's base folder, so the final move is a rename),
// converts the data step by step and moves the finished package into the databases folder.
// The new database keeps the old password (none: the empty password and no key file).
//
// Threads: made and started on the main thread, where the delegate is called and the password
// question is shown; everything else, both contexts included, runs on the worker. The worker
// waits for the begin, the password dialog and the endings (blocking queued calls), never for
// progress. `m_lock` guards the final name; `m_progress` is atomic. Destroying the importer
// joins the worker, so the database manager drops it only after an ending.
class Kavaro3DatabaseImportManager : public QObject, public Kavaro3DatabaseImportManagerInterface {
  Q_OBJECT
 public:
  using ObjectMap = KvMapTable<kvp::ManagedObject*>;
  // Asks the user on the main thread: `question`; calls `entered` or `cancelled` later (or
  // not at all and answers false when no dialog can be shown).
  using PasswordDialog =
      std::function<bool(const QString& question, std::function<void(const QString&)> entered,
                         std::function<void()> cancelled)>;
  // Asks on the main thread where the attachment file `name` now is; empty: not found.
  using LocateFile = std::function<QString(const QString& name)>;

  // `databasesFolder` is where the finished package goes.
  Kavaro3DatabaseImportManager(const QUrl& databaseURL, const QUrl& databasesFolder,
                               QObject* parent = nullptr);
  ~Kavaro3DatabaseImportManager() override;

  QUrl kavaro3DatabaseURL() const override { return m_kavaro3DatabaseURL; }
  double progress() const override { return m_progress.load(); }
  QString nameOfFinalDatabase() override;
  void setDelegate(Kavaro3DatabaseImportDelegateProtocol* delegate) override {
    m_delegate = delegate;
  }
  void startMigration() override;
  bool isFinished() const override { return m_finished.load(); }

  // The dialog the password question goes to; without one, the main app manager's.
  void setPasswordDialog(PasswordDialog dialog) { m_passwordDialog = std::move(dialog); }
  void setLocateFileDialog(LocateFile dialog) { m_locateFile = std::move(dialog); }
  // Blocks until the worker has ended (tests and teardown).
  void waitForWorker();

  // ---- Pieces of the run, public for the conversion steps and tests.
  void updateProgressFromThreadTo(double progress);
  static QString md5hashFrom(const QString& text);
  static QStringList kavaro3ModelNames();  // "Kavaro3_DataModel", "Kavaro3_DataModel2" … 10
  // The old model for store metadata; null when none fits the store file at `storePath`.
  static std::shared_ptr<const kvp::ManagedObjectModel> kavaro3ObjectModelForMetaData(
      const QVariantMap& metadata, const QString& storePath);
  static QVariantMap standardStoreOptions();

 private:
  // Controller.
  void internalMigrate();
  // The password typed (none: cancelled), for the caller to wipe.
  QString askUserForKavaro3Password();
  void openPasswordDiaglogOnMainThread(const QString& databaseName);
  bool checkPasswordForKavaro3DB();
  QUrl createTemporaryDatabase(KvErrorPtr* error);
  void deleteTempDatabase(const QUrl& url);
  bool copyFinalDatabaseToDatabases(const QUrl& url, KvErrorPtr* error);
  void closeKavaro4Database();
  void tellDelegateOnMainThreadBeginOfImport();
  void tellDelegateImportFinishedWithError(const KvErrorPtr& error);
  void tellDelegateOnMainThreadImportFinishedSuccessfullyWithWarnings(const KvErrorPtr& warnings);
  KvCCountryManager* internalCountryManager();

  // Old store.
  bool kavaro3PersistentStoreCoordinator();
  kvp::ManagedObjectContext* kavaro3ManagedObjectContext(KvErrorPtr* error);
  void closeKavaro3Database();

  // Conversion.
  bool importKavaro3DatabaseToKavaro4DatabaseWithError(KvErrorPtr* error);
  bool saveKavaro4(KvErrorPtr* error, bool wrap);
  bool importUserWithError(KvErrorPtr* error);
  bool importCategoriesWithError(KvErrorPtr* error, double start, double end,
                                 ObjectMap* categories);
  kvp::ManagedObject* createKv4CatFromKv3Cat(kvp::ManagedObject* old, kvp::ManagedObject* parent,
                                             const QHash<QString, QString>& imageDict,
                                             ObjectMap* categories, int depth);
  static QHash<QString, QString> autoCatImageDict();
  bool importAccountsAndFoldersWithError(KvErrorPtr* error, double start, double end);
  kvp::ManagedObject* importKv3AccountList(kvp::ManagedObject* old, int depth);
  kvp::ManagedObject* importKv3Account(kvp::ManagedObject* old);
  bool importOnlineProviderWithError(KvErrorPtr* error, double start, double end);
  kvp::ManagedObject* foundExistingEqualHBCIProviderFor(kvp::ManagedObject* old,
                                                        const QList<kvp::ManagedObject*>& list);
  bool importRecurringRulesWithError(KvErrorPtr* error, double start, double end,
                                     ObjectMap* categories, ObjectMap* rules);
  bool importTransactionsWithError(KvErrorPtr* error, double start, double end,
                                   ObjectMap* categories, ObjectMap* rules);
  void sortEntriesInKavaro4RecurringRulesWithError(KvErrorPtr* error);
  void removeEmptyDayBalances();
  kvp::ManagedObject* createKv4DayBalance(const QDateTime& date, kvp::ManagedObject* oldBalance,
                                          kvp::ManagedObject* account);
  void transferStdEntryProperties(kvp::ManagedObject* old, kvp::ManagedObject* entry,
                                  ObjectMap* categories);
  kvp::ManagedObject* createKv4EntryFromKv3Entry(kvp::ManagedObject* old,
                                                 kvp::ManagedObject* dayBalance,
                                                 ObjectMap* pendingEntries,
                                                 ObjectMap* pendingTransfers, ObjectMap* categories,
                                                 ObjectMap* rules, KvErrorPtr* error);
  kvp::ManagedObject* createKv4EntryFromKv3TransferEntry(kvp::ManagedObject* old,
                                                         kvp::ManagedObject* dayBalance,
                                                         ObjectMap* pendingEntries,
                                                         ObjectMap* pendingTransfers,
                                                         ObjectMap* categories);
  void copyImportData(kvp::ManagedObject* old, kvp::ManagedObject* entry);
  void reorderKv4TransactionsInDayBalance(kvp::ManagedObject* dayBalance,
                                          const QList<kvp::ManagedObject*>& kv4,
                                          const QList<kvp::ManagedObject*>& kv3);
  void importKv3MediaObjectIntoKv4Entry(kvp::ManagedObject* old, kvp::ManagedObject* entry,
                                        KvErrorPtr* error);
  bool importReconcileObjectsWithError(KvErrorPtr* error, double start, double end);
  void applyKv3AnalyserSettings(const kvp::ManagedObject* old, const kvp::ManagedObject* source,
                                const kvp::ManagedObject* timeSource, kvp::ManagedObject* object,
                                const QString& tagsKey, ObjectMap* categories);
  void applyKv3FolderSettings(const kvp::ManagedObject* old, kvp::ManagedObject* folder);
  kvp::ManagedObject* importKv3Budget(kvp::ManagedObject* old, ObjectMap* categories,
                                      KvErrorPtr* error);
  kvp::ManagedObject* importKv3BudgetList(kvp::ManagedObject* old, ObjectMap* categories,
                                          KvErrorPtr* error, int depth);
  bool importBudgetsAndBudgetFoldersWithError(KvErrorPtr* error, double start, double end,
                                              ObjectMap* categories);
  kvp::ManagedObject* importKv3Report(kvp::ManagedObject* old, ObjectMap* categories,
                                      KvErrorPtr* error);
  kvp::ManagedObject* importKv3Diagram(kvp::ManagedObject* old, ObjectMap* categories,
                                       KvErrorPtr* error);
  bool importObjectsFromReportOrChartsListIntoWithCategoriesMapTable(kvp::ManagedObject* old,
                                                                     kvp::ManagedObject* into,
                                                                     ObjectMap* categories,
                                                                     KvErrorPtr* error, int depth);
  kvp::ManagedObject* importKv3ReportOrChartList(kvp::ManagedObject* old, ObjectMap* categories,
                                                 KvErrorPtr* error, int depth);
  // The reports or the charts of the old root `rootKey` into the one new analyses root.
  bool importAnalysesRootWithError(KvErrorPtr* error, double end, ObjectMap* categories,
                                   const QString& rootKey);
  bool importReportsAndReportFoldersWithError(KvErrorPtr* error, double start, double end,
                                              ObjectMap* categories);
  bool importChartsAndChartFoldersWithError(KvErrorPtr* error, double start, double end,
                                            ObjectMap* categories);
  kvp::ManagedObject* importKv3Stock(kvp::ManagedObject* old, KvErrorPtr* error);
  kvp::ManagedObject* importKv3StockList(kvp::ManagedObject* old, KvErrorPtr* error, int depth);
  bool importStocksAndFoldersWithError(KvErrorPtr* error, double start, double end);
  void addWarning(KvErrorPtr* error, const QString& text);

  QUrl m_kavaro3DatabaseURL;
  QUrl m_databasesFolder;
  QUrl m_kavaro3DecryptedDatabaseURL;
  QUrl m_kavaro4TempDatabaseURL;
  std::mutex m_lock;
  QString m_cachedFinalDatabaseName;
  Kavaro3DatabaseImportDelegateProtocol* m_delegate = nullptr;  // not owned
  std::unique_ptr<KvCCountryManager> m_internalCountryManager;
  std::unique_ptr<QThread> m_importThread;
  std::atomic<double> m_progress{0.0};
  std::atomic<bool> m_finished{false};
  QDateTime m_lastProgressChangeDate;
  bool m_progressReported = false;
  std::unique_ptr<kvp::ManagedObjectContext> m_moc_kavaro3DB;
  std::unique_ptr<kvp::ManagedObjectContext> m_moc_kavaro4DB;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_persistentStoreCoordinator_kavaro3DB;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_persistentStoreCoordinator_kavaro4DB;
  std::shared_ptr<const kvp::ManagedObjectModel> m_model_kavaro3DB;
  std::shared_ptr<const kvp::ManagedObjectModel> m_model_kavaro4DB;
  kvp::ManagedObject* m_user_Kv3 = nullptr;  // owned by the old context
  kvp::ManagedObject* m_user_Kv4 = nullptr;  // owned by the new context
  std::unique_ptr<ObjectMap> m_accountsMapTable;
  QList<kvp::ManagedObject*> m_convertedAccounts;  // keys of the map in conversion order
  QList<kvp::ManagedObject*> m_accountsWithKv3OnlineProvider;
  QSet<const kvp::ManagedObject*> m_convertedLists;  // old folders seen (cycles in old data)
  QString m_mediaObjectsFolderPath;
  bool m_reportedLinkedMediaFolder = false;  // the link at the old attachment folder, told once
  QString m_linkedStoreName;                 // a link where the old store belongs, refused
  std::mutex m_passwordLock;
  std::condition_variable m_passwordDone;
  bool m_isPasswordDialogRunning = false;  // under m_passwordLock
  unsigned m_passwordFails = 0;
  kvp::SecureBuffer m_userEnteredPassword;  // written on the main thread before the flag clears
  QString m_Kv3DBPathToDeleteOnClose;
  PasswordDialog m_passwordDialog;
  LocateFile m_locateFile;
};
