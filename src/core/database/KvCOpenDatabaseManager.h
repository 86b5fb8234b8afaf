#pragma once

#include "CryptStore.h"
#include "KvCFileEncryptDecrypt.h"
#include "Decimal.h"
#include "KvCImportQueue.h"
#include "KvCOpenDatabaseManagerInterface.h"
#include "KvError.h"
#include "SecureBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KvCAccountsManagerInterface;
class KvCAnalyserManagerInterface;
class KvCBudgetManagerInterface;
class KvCCategoryManagerInterface;
class KvCChartsManagerInterface;
class KvCContactManagerInterface;
class KvCDatabaseManagerInterface;
class KvCDatabasePackageLock;
class KvCEntityManagerFactory;
class KvCExchangeRateManagerInterface;
class KvCObjectToCloseOnDatabaseCloseProtocol;
class KvCOnlineManagerInterface;
class KvCOpenDatabaseGuiCtrlProtocol;
class KvCReconcileManagerInterface;
class KvCReportsManagerInterface;
class KvCStockManagerInterface;
class KvCUserDialogManager;
class QThread;
class QEvent;
class QTimer;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class StoreError;
class UndoManager;
}  // namespace kvp

// The handle of one open database package: its locations and metadata files, its object-graph
// stack over the encrypted store, the save with its encryption thread, the key file with the
// per-resource passwords, the resource files and their encrypted mirror, the entity managers
// (made lazily through the factory), and the bridge to the database's window.
//
// Package: a folder "<ID> - <name>.kvdb" holding "store.kvcryptdata", two metadata files, the
// resource folders and "Encrypted" (key file "temp.kvk" and the encrypted copies). Files and
// folders the handle writes are owner-only (0600 / 0700).
//
// One process per database: while the stack is built the handle holds the package's lock
// (KvCDatabasePackageLock); an opening of a package another process holds is refused with a
// message naming the holder.
//
// Saving on its own: while the database is shown in its window, changes are saved (without the
// "Saved" message) once the context has been quiet for `kAutosaveDelayMs` and no key was typed
// meanwhile and the user is not in the middle of typing into a field, so a burst of typing or a
// completed import, synchronisation, wizard, order, settings change or merge reaches the disk
// within seconds, one save per burst. Typing, further changes and a field being typed into put
// the save off no longer than `kAutosaveLatestMs` after the first unsaved change; a field that
// merely holds the focus puts off nothing; at the latest time the text being typed is taken in
// as leaving its field would, and the edit goes on. Typing into a field starts that latest time
// as a change does. While an import or an account synchronisation writes its rows, or a merge
// reads the database, the save waits for its end; what was committed before such an import
// writes is saved first. A file panel, an account choice or a settings sheet of an import
// holds nothing back.
//
// Threads: the handle lives on the main thread. The encryption thread of the last save reads
// the key dictionary, the queues of registered resource files and the cached password; those
// are guarded by one lock of the handle (`m_lock`). Errors of that thread reach the window on
// the main thread. Not copyable.
class KvCOpenDatabaseManager : public QObject, public KvCOpenDatabaseManagerInterface {
  Q_OBJECT

 public:
  // "iCloudMetadataUpdatedNotification": the cloud copies' metadata changed; observed to read
  // the open database's external metadata again.
  static QString iCloudMetadataUpdatedNotification();

  // ---- Names of the package (fixed).
  static const QString kStoreFileName;             // "store.kvcryptdata"
  static const QString kExternalMetadataFileName;  // "externalMetadata.kvmetadata"
  static const QString kSyncIDsFileName;           // "syncIDs.kvsync"
  static const QString kExchangeRateDBFileName;    // "erData.kverdata"
  static const QString kSyncMetadataFileName;      // "syncMetadata.kvmetadata"
  static const QString kContactImagesFolderName;   // "ContactImages"
  static const QString kCategoryImagesFolderName;  // "CategoryImages"
  static const QString kAccountImagesFolderName;   // "AccountImages"
  static const QString kMediaObjectsFolderName;    // "MediaObjects"
  static const QString kThumbnailCacheFolderName;  // "ThumbnailCache"
  static const QString kEncryptedFolderName;       // "Encrypted"
  static const QString kHBCIFolderName;            // "HBCI"
  static const QString kOFXFolderName;             // "OFX"
  static const QString kCSVImportFilesFolderName;  // "CSVImportFiles"
  // Resource types of the key dictionary, in the order missing ones are filled.
  static const QStringList kResourceTypes;                    // "Others" … "MediaFiles"
  static const QString kDatabasePasswordChangedNotification;  // "db_password_changed"
  static const QString kResourceGarbageCollectorDateKey;      // "rgc_date"

  // `url` is the package folder; it is kept in its canonical form (see canonicalDatabaseURL).
  // Nothing is opened; the metadata files are read. A null factory makes managers with the
  // least behaviour.
  explicit KvCOpenDatabaseManager(const QUrl& url,
                                  std::shared_ptr<KvCEntityManagerFactory> factory = nullptr,
                                  QObject* parent = nullptr);
  ~KvCOpenDatabaseManager() override;
  KvCOpenDatabaseManager(const KvCOpenDatabaseManager&) = delete;
  KvCOpenDatabaseManager& operator=(const KvCOpenDatabaseManager&) = delete;

  // The identity of a package: the absolute path with links resolved (the folder's parent when
  // the folder does not exist yet) and no trailing slash. Two URLs of the same package give
  // the same result, so the database manager keys its open handles by it.
  static QUrl canonicalDatabaseURL(const QUrl& url);

  // ---- Locations (names only; nothing is checked). Class form for any package, instance
  // form for the own package.
  static QUrl databaseStoreFileURLForDatabaseURL(const QUrl& url);
  static QUrl databaseExternalMetadataFileURLForDatabaseURL(const QUrl& url);
  static QUrl databaseICloudSyncIDsFileURLForDatabaseURL(const QUrl& url);
  static QUrl databaseExchangeRateDBURLForDatabaseURL(const QUrl& url);
  static QString databaseEncryptedExchangeRateDBFilePathForDatabaseURL(const QUrl& url);
  static QUrl databaseContactImagesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseCategoryImagesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseAccountImagesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseEncryptedFilesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseHBCIFileURLForDatabaseURL(const QUrl& url);
  static QUrl databaseOFXFileURLForDatabaseURL(const QUrl& url);
  static QUrl databaseCSVImportFilesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseMediaObjectFilesURLForDatabaseURL(const QUrl& url);
  static QUrl databaseMediaObjectThumbnailFilesURLForDatabaseURL(const QUrl& url);
  QUrl databaseStoreFileURL() const;
  QUrl databaseExternalMetadataFileURL() const;
  QUrl databaseICloudSyncIDsFileURL() const;
  QUrl databaseExchangeRateDBURL() const;
  QUrl databaseContactImagesURL() const override;
  QUrl databaseCategoryImagesURL() const override;
  QUrl databaseAccountImagesURL() const override;
  QUrl databaseEncryptedFilesURL() const;
  QUrl databaseHBCIURL() const;
  QUrl databaseOFXURL() const;
  QUrl databaseCSVImportFilesURL() const;
  QUrl databaseMediaObjectFilesURL() const override;
  QUrl databaseMediaObjectThumbnailFilesURL() const override;

  // The encrypted copy of a file inside the package: Encrypted/<sub-folders>/<name>.crypt.
  // Empty when an argument is missing, the file lies outside the package or already inside
  // "Encrypted".
  static QString encryptedFilePathForForDatabaseURL(const QString& filePath, const QUrl& url);
  QString encryptedFilePathFor(const QString& filePath) const override;

  // Private temporary folders inside the application's base folder (owner-only): the
  // container, and a new uniquely named folder in it (empty when it cannot be made).
  static QUrl tempContainerFolder();
  static QUrl createTempFolder();

  // ---- Metadata.
  static QString metadataDatabaseVersionKey();  // "databaseVersionKey"
  static QString currentModelName();            // "Kavaro4_DataModel_3"
  static qint64 currentModelVersion();          // 3
  // The model description file of `name` among the resources; empty when there is none.
  static QString urlForModelNamed(const QString& name);
  // The current model, loaded on first use and kept until the database closes; null with an
  // error ("Can't find model …") when the resource is missing or broken.
  std::shared_ptr<const kvp::ManagedObjectModel> managedObjectModel(KvErrorPtr* error = nullptr);

  // The external metadata of any package; none (and an error) when it cannot be read.
  static std::optional<QVariantMap> externalMetadataFileURLForDatabaseURLError(const QUrl& url,
                                                                               KvErrorPtr* error);
  bool loadMetadataFile();
  // Writes the external metadata (atomically, owner-only); false when it cannot be archived
  // or written.
  bool saveMetadataFile();
  // False (with the newer-version error) when the package was written by a newer data model.
  bool isDatabaseMetadataCompatibel(KvErrorPtr* error);
  QVariantMap externalMetadataDict() const { return m_externalMetadataDict; }

  // The connection sync IDs of any package: none without the file (no error), or none with an
  // error when it cannot be read.
  static std::optional<QVariantMap> syncIDsDictionaryForDatabaseURLError(const QUrl& url,
                                                                         KvErrorPtr* error);
  bool loadSyncIDsDictionary();
  // Writes the dictionary; an empty one deletes the file. False without a URL or on failure.
  static bool writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
      const std::optional<QVariantMap>& dict, const QUrl& url);
  bool saveSyncIDsDictionary();
  static bool deleteIcloudConnectionSyncIDsFileForDatabaseURL(const QUrl& url);
  QVariantMap syncIDsDictionary() const { return m_syncIDsDictionary; }

  // Writes "creatorApp" = "Kavaro4" and "databaseVersionKey" = 3 into every store's metadata.
  void setDatabaseMetadata();

  // Identity.
  QString databaseID() const;                // empty without a database manager or ID
  QString databasePresentationName() const;  // "???" without a URL
  // The user record's context key; made (and saved) when it is empty; empty when not open.
  QString contextKey();

  // ---- The stack, opening and closing.
  QUrl databaseURL() const { return m_databaseURL; }
  kvp::ManagedObject* currentUser() const { return m_currentUser; }
  KvCOpenDatabaseGuiCtrlProtocol* openDatabaseGuiCtrl() const {
    return m_openDatabaseGuiCtrl.get();
  }
  void setOpenDatabaseGuiCtrl(std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> controller);
  // The password of the open, kept masked in a wiped buffer for what must key another file
  // with it later (the keychain, a replaced copy, a password change taken back). The text
  // returned is a copy the caller wipes (kvp::SecureBuffer::wipe) once done with it.
  QString cachedDatabasePassword() const;
  bool hasCachedDatabasePassword() const;
  void setCachedDatabasePassword(const QString& password);

  // The context; builds the stack without a password when there is none yet.
  kvp::ManagedObjectContext* managedObjectContext();
  bool isManagedObjectContextAvailable() const { return m_managedObjectContext != nullptr; }
  CryptStore* cryptStore() const { return m_cryptStore; }
  const std::shared_ptr<kvp::PersistentStoreCoordinator>& persistentStoreCoordinator() const {
    return m_coordinator;
  }
  // Builds the coordinator with the store (the existing one when there is one); null with the
  // error chain described in the class comment of the opening, and `wrongPassword` set when
  // the password does not open the store.
  std::shared_ptr<kvp::PersistentStoreCoordinator>
  persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(KvErrorPtr* error,
                                                                      const QString& password,
                                                                      bool* wrongPassword);
  kvp::ManagedObjectContext* managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
      KvErrorPtr* error, const QString& password, bool* wrongPassword);
  // SQLite pragma journal_mode DELETE.
  static QVariantMap standardStoreOptions();

  // Opens (or, when open, runs the post-open sequence again). False when the database is not
  // open afterwards; `closedBecauseOfWrongPassword` tells a wrong password (nothing shown).
  bool openDatabaseWithPasswordClosedBecauseOfWrongPassword(const QString& password,
                                                            bool* closedBecauseOfWrongPassword);

  // What keeps the database from closing now (a bank synchronisation or its import, a file
  // import writing its rows, the encryption after a save, a window that does not agree), each
  // saying what is awaited; null when it may close. Asks nothing and changes nothing.
  KvErrorPtr closeRefusal();
  // The program is to quit: the windows registered to close with the database end their prompts
  // as their Cancel would (see KvCObjectToCloseOnDatabaseCloseProtocol::cancelPromptForQuit).
  void cancelPromptsForQuit();
  bool databaseCanBeClosedWithError(KvErrorPtr* error);
  bool databaseCanBeClosed();
  bool databaseCanBeClosedForLowPriorityOperation();
  // Asks, saves what changed, closes the window, drops managers and hands over to the database
  // manager (which tears the stack down); without a database manager the stack is torn down
  // here. False, with the database open and the reason shown, when it refuses or the save fails.
  bool closeDatabaseWithSaveingWithCloudSync(bool save, bool sync);
  bool closeDatabase() { return closeDatabaseWithSaveingWithCloudSync(true, true); }
  void closeManagedObjectContextWithSaveWithCloudSync(bool save, bool sync);
  void closeManagedObjectContext() { closeManagedObjectContextWithSaveWithCloudSync(true, true); }

  // Registry of objects that must agree before the database closes (held, not owned).
  void addObjectToCloseOnDatabaseClose(KvCObjectToCloseOnDatabaseCloseProtocol* object);
  void removeObjectToCloseOnDatabaseClose(KvCObjectToCloseOnDatabaseCloseProtocol* object);
  int objectsToCloseOnDatabaseCloseCount() const { return int(m_guisToCloseOnDBClose.size()); }

  // ---- Entity managers (owned; made on first use). Those that need a context are null
  // without one.
  KvCContactManagerInterface* contactManager();
  KvCAccountsManagerInterface* accountsManager();
  KvCOnlineManagerInterface* onlineManager();
  KvCExchangeRateManagerInterface* exchangeRateManager();
  KvCAnalyserManagerInterface* analyserManager();
  KvCUserDialogManager* dialogManager();
  KvCCategoryManagerInterface* categoryManager();
  KvCBudgetManagerInterface* budgetManager();
  KvCStockManagerInterface* stockManager();
  KvCReconcileManagerInterface* reconcileManager();
  KvCChartsManagerInterface* chartsManager();
  KvCReportsManagerInterface* reportsManager();
  // Stores a rate the user gave (one `from` is worth `rate` of `to` from the day of `date` on)
  // and brings every amount that converts with it up to date: folder totals, stock folders and
  // budgets. False when it was not stored.
  bool setUserExchangeRateFromToForDate(const kvp::Decimal& rate, const QString& from,
                                        const QString& to, const QDateTime& date);

  // ---- Database-wide settings in the user record.
  bool updateRecurringRules(KvErrorPtr* error);
  bool updateRecurringRulesIfNeeded(KvErrorPtr* error);
  // The ISO code of the main currency; empty without user or code.
  QString mainCurrency() const;
  void setMainCurrency(const QString& isoCode);
  void setLastRunningSetupVersion(qint64 version);
  void setCreateLocalRecurringTransactionsInactive(bool inactive);
  void changeFutureDaysForLocalRecurringTransactions(quint64 days);
  QVariantMap& cacheDictionary() { return m_cacheDictionary; }
  // Counts the database's objects for the usage statistics (only when they are collected).
  void saveDatabaseStats();
  // The user record's preferences dictionary (keyed archive in "prefs_data").
  QVariantMap userPrefsDictionary() const;
  void setUserPrefsDictionary(const QVariantMap& prefs);

  // ---- Update service run at every opening; true when the once-per-build part ran.
  bool updateServiceForDatabaseWithError(KvErrorPtr* error);
  void serviceForChangeOfDaysInFutureValueWithError(const QVariant& value, KvErrorPtr* error);
  void serviceForNegativeBudgetAmounts();

  // ---- Saving.
  // How long the context must be quiet before changes are saved on their own.
  static constexpr int kAutosaveDelayMs = 3000;
  // The longest the first unsaved change waits for that save while keys are typed, further
  // changes come or a field is being typed into.
  static constexpr int kAutosaveLatestMs = 10000;
  // True while changes wait for their save on their own.
  bool isAutosaveScheduled() const;
  // Shortens both waits above (quiet, latest) for tests.
  void setAutosaveDelaysForTesting(int quietMs, int latestMs);
  // A scheduled save runs now as at its latest time: tests run it when they are ready for it,
  // not when a short delay happens to end on a busy machine.
  void runScheduledAutosaveAtItsLatestTimeForTesting();
  // Saves the store and the external metadata, then starts the encryption thread (after
  // cancelling and joining the previous one). False with the error when the context save or
  // the metadata write fails; no thread starts then.
  virtual bool saveChangesWithSyncToiCloud(KvErrorPtr* error, bool sync);
  bool saveChanges(KvErrorPtr* error) { return saveChangesWithSyncToiCloud(error, true); }
  bool hasChangesToSave() const;
  bool isCurrentlySaving() const { return m_isCurrentlySaving; }
  void cancelCryptAndSyncThread();
  // True while the encryption thread of the last save runs.
  bool isCryptAndSyncThreadRunning() const;
  // Blocks until the encryption thread of the last save has ended.
  void waitForCryptAndSyncThread();
  // Writes the key file (the per-resource passwords) for `password` when it changed. False with
  // the error (the write's cause where known) when it could not be written.
  bool encryptFilesWithPassword(KvErrorPtr* error, const kvp::SecureBuffer& password);
  bool saveEncryptedMainFilesToiCloud();

  // ---- Requests to the window.
  void presentError(const KvErrorPtr& error) override;
  void presentLowImportantMessageToUser(const QString& message);
  bool hbciPINForErrorTargetResultActionCancelActionUserInfo(
      kvp::ManagedObject* provider, KvErrorPtr* error,
      const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo);
  bool ofxPINForErrorTargetResultActionCancelActionUserInfo(
      kvp::ManagedObject* provider, KvErrorPtr* error,
      const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo);
  bool askUserForDatabasePasswordWithErrorTargetActionCancelActionUserInfo(
      KvErrorPtr* error, const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo);
  void showContactInGui(kvp::ManagedObject* contact);
  void showAccountList(kvp::ManagedObject* folder) { showAccountListAndSelect(folder, true); }
  void showAccountListAndSelect(kvp::ManagedObject* folder, bool select);
  void showAccounts();
  void showAccounts(const QList<kvp::ManagedObject*>& accounts);
  void showEntryInGui(kvp::ManagedObject* entry);
  void showEntriesInGui(const QList<kvp::ManagedObject*>& entries);
  void showCategoryInGui(kvp::ManagedObject* category);
  void showOnlineProviderSettingsInGui(kvp::ManagedObject* provider);
  void showWizardInGui();
  void showBudgetAndSelect(kvp::ManagedObject* budget, bool select);
  void showBudgetListAndSelect(kvp::ManagedObject* folder, bool select);
  void showStockAndSelect(kvp::ManagedObject* stock, bool select);
  void showStockListAndSelect(kvp::ManagedObject* folder, bool select);
  void showAccountsWithSyncIDs(const QStringList& syncIDs);

  // ---- iCloud and WLAN state (through the database manager; without one: not connected).
  bool isDatabaseSyncedOverWifi();
  bool deleteWLANConnection();
  bool isDatabaseMarkedToSyncWithiCloud();
  bool isDatabaseConnectedToiCloud();
  bool isDownloadingFromiCloud(double* progress);
  bool isUploadingToiCloud(double* progress);
  bool isDatabaseAvailableOniCloud();
  bool isiCloudDatabaseVersionCompatibleWithThisAppVersionWithiCloudMetaDataDictResult(
      QVariantMap* result);
  bool makeDatabaseAvailableOniCloud(KvErrorPtr* error);
  bool disconnectDatabaseFromiCloud(KvErrorPtr* error);
  bool deleteOnlyConnectionToiCloudDatabase();
  bool removeiCloudDatabaseFromDevice();
  bool deleteCurrentLocalDatabaseAndSwitchToiCloudVersion(KvErrorPtr* error);
  void checkForiCloudUpdate();
  bool isUploadingToCloud() const { return m_isUploadingToCloud; }
  bool isUploadedToiCloud() const { return m_isUploadedToiCloud; }
  bool isDownloadingFromCloud() const { return m_isDownloadingFromCloud; }
  quint64 filePresenterRetainCount() const;

  // ---- Key file and database password.
  static QString nameForKeysFile();  // "temp.kvk"
  static QUrl keyFileURLForDatabaseURL(const QUrl& url);
  // The key dictionary of a key file; none for a missing URL or password (no error) and none
  // with an error when the file cannot be read, decrypted or unarchived.
  // `usedKey`, when given, receives the key that decrypted the file (see
  // KvCFileEncryptDecrypt::decryptSaltedDataWithPasswordError).
  static std::optional<QVariantMap> externalKeysFileDictForKeyFileURLPasswordError(
      const QUrl& keyFileURL, const QString& password, KvErrorPtr* error,
      KvCFileEncryptDecrypt::SaltedKey* usedKey = nullptr);
  static std::optional<QVariantMap> externalKeysFileDictForDatabaseURLPasswordError(
      const QUrl& url, const QString& password, KvErrorPtr* error);
  // Encrypts the dictionary's archive with `password` and writes it atomically (owner-only).
  // True when the encrypted data was made and written.
  static bool saveKeyDataDictWithPasswordToFilePathError(const QVariantMap& dict,
                                                         const QString& password,
                                                         const QString& filePath,
                                                         KvErrorPtr* error);
  // The same with a key derived before (no derivation); `written`, when given, receives the
  // bytes written.
  static bool saveKeyDataDictWithKeyToFilePathError(const QVariantMap& dict,
                                                    const KvCFileEncryptDecrypt::SaltedKey& key,
                                                    const QString& filePath, KvErrorPtr* error,
                                                    QByteArray* written = nullptr);
  static bool saveKeyDataDictWithPasswordForDatabaseURLError(const QVariantMap& dict,
                                                             const QString& password,
                                                             const QUrl& url, KvErrorPtr* error);
  // Adds a fresh random password for every missing or empty resource type.
  static bool fillKeyDataDictWithMissingDataInfosAdded(QVariantMap* dict, bool* infosAdded);
  // A fresh per-resource password from the system's cryptographic random source.
  static QString newResourcePassword();

  // Writes the key dictionary encrypted with `password`, unless the key file already holds it
  // for that password. The key derived for the password is kept while the password stays: a
  // write with the same password derives nothing; another password gets a fresh salt.
  bool saveKeyDataWithPasswordError(const QString& password, KvErrorPtr* error);
  // Reads the key file with the database password. A file of the older form, or one derived
  // with fewer rounds than files are written with now, is written again with a fresh salt and
  // the current count.
  bool loadKeyDataFile();
  // The keys derived from `password` for the store connections of this open (the metadata
  // reads, the store, the workers' read-only connections): each derived once, kept while the
  // database is open with that password, wiped at close.
  std::shared_ptr<const CryptStoreKey> storeKeyForPassword(const QString& password);
  void makeKeyDataAvailable();
  // The password of a resource type; empty without a database password or key dictionary.
  QString passwordForResourceType(const QString& type) const override;
  bool isPasswordProtected() const;
  // The password the banking libraries keep this database's caches and logs encrypted with: the
  // "HBCI" resource password while the database has a password, else empty. The function holds
  // the database weakly (empty once it is gone); main thread.
  std::function<QString()> bankingFilePassword() const;
  // Whether `candidate` is the database's password (true for a database without one); a right
  // one becomes the cached password. The answer counts with the database's wrong passwords; while
  // the database waits after too many, the candidate is refused untried. On refusal `error`
  // says why (a wrong password, or the seconds still to wait).
  bool isDatabasePasswordCorrect(const QString& candidate, KvErrorPtr* error = nullptr);
  // Seconds before the next password of this database may be tried; 0 when now.
  int secondsBeforeNextPasswordTry() const;
  // The keys a new password needs (the store file's for a fresh salt, and the key file's),
  // derived ahead by preparePasswordKeys: safe on any thread, so that the window's thread need
  // not derive them. Wiped when the last holder lets go.
  struct PreparedPasswordKeys {
    std::shared_ptr<const CryptStoreKey> storeKey;
    KvCFileEncryptDecrypt::SaltedKey keyFileKey;
  };
  static std::shared_ptr<PreparedPasswordKeys> preparePasswordKeys(const QString& password);
  // Sets, changes or (with a null `newPassword`) removes the password, with the keys `prepared`
  // for `newPassword` when given (else it derives them itself). On failure the database keeps
  // opening with one of the two passwords.
  bool setNewPasswordWithOldPasswordError(
      const QString& newPassword, const QString& oldPassword, KvErrorPtr* error,
      const std::shared_ptr<PreparedPasswordKeys>& prepared = nullptr);
  std::optional<QVariantMap> keysDict() const;
  // Where a password change writes the key file for the new password until the re-keyed
  // store is committed: the key file's path plus ".new".
  QString pendingKeyFilePath() const;

  // ---- Resource files.
  void registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
      const QString& filePath, bool encryptAgain, const QString& passwordKey) override;
  void registerFileForDeletionAfterSave(const QString& filePath) override;
  void registerFilesForDeletionOnceFinal(const QStringList& filePaths,
                                         kvp::UndoManager* undoManager,
                                         const void* undoTarget) override;
  // The files just written for a record inserted now (an attachment): an undo of the insertion
  // keeps them while a redo can bring the record back; once none can, they go as the files of a
  // deletion do (at once when nothing is left to save, at the close at the latest).
  // `record` (not owned) is the new record.
  void registerFilesOfNewRecord(const QStringList& filePaths, const kvp::ManagedObject* record,
                                kvp::UndoManager* undoManager, const void* undoTarget);
  // Whether a file of that name (matched by the part before its first ".", ignoring case) is
  // kept for a deletion that can still be undone: the resource collector leaves it.
  bool isFileKeptForUndo(const QString& fileName) const;
  // Registers for deletion after the save the kept files whose deletion can no longer be undone
  // (with `closing`, all of them: the undo steps go with the database), and forgets those whose
  // deletion was undone. Run before each save's file work.
  void releaseKeptFilesNoLongerUndoable(bool closing = false);
  // After an undo group closed: releases what no step keeps any more and, when the context has
  // nothing to save (an undone new attachment leaves nothing), deletes those files at once.
  void removeFilesNoLongerUndoable();
  void updateFilesToUpdateWithCloudSync(bool sync);
  // Deletes the files registered for deletion with their encrypted copies, then restarts the
  // resource clean-up's timer; removeFilesToDelete only deletes.
  void deleteFilesToDeleteWithCloudSync(bool sync);
  void removeFilesToDelete(bool sync);
  // Deletes the files and their encrypted copies (also from the cloud copy with `sync`).
  void removeResourceFiles(const QStringList& files, bool sync);
  struct FileToUpdate {
    QString filePath;
    bool encryptionUpdate = false;
    QString passwordKey;  // empty: none
  };
  QList<FileToUpdate> filesToUpdate() const;
  QStringList filesToDelete() const;
  void markAllEncryptedAccountImagesAsChanged();
  void markAllEncryptedContactImagesAsChanged();
  void markAllEncryptedCategoryImagesAsChanged();
  void markAllEncryptedMediaObjectsAsChanged();
  void markAllEncryptedRessourcesAsChanged();
  KvErrorPtr encryptAllAccountImages();
  KvErrorPtr encryptAllContactImages();
  KvErrorPtr encryptAllCategoryImages();
  KvErrorPtr encryptAllMediaObjectFiles();
  static KvErrorPtr encryptAllAccountImagesForDatabaseURLWithAccountImagesPassword(
      const QUrl& url, const QString& password);
  static KvErrorPtr encryptAllMediaObjectFilesForDatabaseURLWithMediaObjectsPassword(
      const QUrl& url, const QString& password);
  void encryptAllResourceFiles();
  void decryptAllMissingAccountImages();
  void decryptAllMissingContactImages();
  void decryptAllMissingCategoryImages();
  void decryptAllMissingMediaObjectFiles();
  void decryptAllMissingFiles();
  bool deleteAllEncryptedFilesInEncryptedFolder();
  // (Re)schedules the garbage collection; may be called from any thread.
  void restartResourceFileGarbageCollectorIn(double seconds);
  void mainThreadRestartResourceFileGarbageCollectorIn(double seconds);
  void invalidateResourceGarbageCollector();
  void runResourceFilesGarbageCollector();
  void resetGarbageCollectorCaches();
  // True while a garbage collection is scheduled.
  bool isResourceGarbageCollectorScheduled() const;
  // Milliseconds until the scheduled collection; -1 when none.
  int resourceGarbageCollectorRemainingTime() const;

  // ---- Import queues: one queue per kind; at most one import of any kind runs at a time.
  using ImportKind = KvCImportQueue::Kind;
  static bool isCSVFile(const QUrl& file) {
    return KvCImportQueue::isFileOfKind(file, KvCImportQueue::CSV);
  }
  static bool isOFXFile(const QUrl& file) {
    return KvCImportQueue::isFileOfKind(file, KvCImportQueue::OFX);
  }
  static bool isQIFFile(const QUrl& file) {
    return KvCImportQueue::isFileOfKind(file, KvCImportQueue::QIF);
  }
  static bool isMT940File(const QUrl& file) {
    return KvCImportQueue::isFileOfKind(file, KvCImportQueue::MT940);
  }
  static bool isCategoryFile(const QUrl& file) {
    return KvCImportQueue::isFileOfKind(file, KvCImportQueue::CategoryFile);
  }
  void addImportFileToQueue(ImportKind kind, const QVariant& entry);
  void addImportFilesToQueue(ImportKind kind, const QVariantList& entries);
  // A copy made only for this import: removed when its import ends (done, cancelled, never
  // started) or when the database closes before.
  void addImportCopyToQueue(ImportKind kind, const QUrl& copy);
  std::optional<QVariant> nextFileFromImportQueue(ImportKind kind);
  qsizetype importQueueSize(ImportKind kind) const { return m_importQueues[kind].size(); }
  // Starts the next entry of the kind when no import runs; an entry that starts nothing (no
  // importer, an account that no longer exists, an entry of the wrong form) is dropped so the
  // queues go on.
  void processImportQueue(ImportKind kind);
  void startedImport(ImportKind kind);
  void endedImport(ImportKind kind);
  bool isImporting(ImportKind kind) const { return m_importQueues[kind].running; }
  bool isAnyImportRunning() const;
  // The import of the kind is about to write its rows into the context: what is committed is
  // saved first (without the "Saved" message; a failure is shown), and the save on its own then
  // waits for the import's end, so a kill leaves none or all of its rows.
  void importStartsWriting(ImportKind kind);
  bool isAnyImportWriting() const;
  // Saves what is committed before an import or an account synchronisation writes its rows;
  // nothing while such rows are half written or a merge reads the database. False when a save
  // was tried and failed (the failure is shown).
  bool saveCommittedChangesBeforeImport();
  // CSV and MT940 without an account ask the window to choose one. True when something started.
  bool startImportFromURL(ImportKind kind, const QUrl& file);
  bool startImportFromURLForAccount(ImportKind kind, const QUrl& file, kvp::ManagedObject* account);
  // The importer's end: only the running importer of the kind counts.
  void importEnded(ImportKind kind, const KvCImportManagerInterface* importer);
  void importCanceled(ImportKind kind);
  void checkForProcessingImportQueue();
  // Kept CSV files in "CSVImportFiles".
  QUrl saveFileForImportTemporary(const QUrl& file);
  QList<QUrl> existingCSVFiles() const;
  qint64 numberForNextFileAtURL(const QUrl& file) const;
  bool deleteImportedCSVFileAtURL(const QUrl& file);
  bool deleteImportedMT940FileAtURL(const QUrl& file) { return deleteImportedCSVFileAtURL(file); }

  // Import state of the online manager (for the entity classes).
  bool isImportingForAnyAccount() const override;

  // ---- GUI refresh after an undo or redo: each call goes to the manager of its kind only when
  // that manager exists (none is made for it); the transactions-manager calls go through the
  // accounts manager.
  void tellGuiToUpdateAllAccounts() override;
  void guiUpdateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void guiUpdateTransactionsAdded(const QList<KvCDEntry*>& entries) override;
  void guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  void guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& entries,
                                    const QString& keyPath) override;
  void guiUpdateForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) override;
  void guiUpdateTransactionList() override;
  void guiUpdateCategoriesList() override;
  void guiUpdateStockLists() override;
  void guiUpdateStockEntryListsForAllStocks() override;
  void guiUpdateStockBuyListsForAllStocks() override;
  void guiUpdateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void guiUpdateStockEntryKeyPath(KvCDStockEntry* entry, const QString& keyPath) override;
  void guiUpdateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) override;
  void guiUpdateAnalysesLists() override;
  void guiUpdateChartKeyPath(KvCDChart* chart, const QString& keyPath) override;
  void updateChart(KvCDChart* chart) override;
  void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void guiUpdateReportKeyPath(KvCDReport* report, const QString& keyPath) override;
  void updateReport(KvCDReport* report) override;
  void reloadContactsFromMOC() override;
  void guiUpdatePersonsList() override;
  void guiUpdateCompaniesList() override;
  void guiUpdateOnlineProviderAddedOrDeleted() override;
  void guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* provider,
                                      const QString& keyPath) override;
  void guiUpdateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateAllBudgets() override;
  void guiUpdateBudgetLists() override;

 protected:
  // Typing anywhere in the application postpones a waiting save on its own.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A step a test may replace: the context save of a save.
  virtual bool saveManagedObjectContext(kvp::StoreError* error);
  // Before a save writes encrypted copies: every attachment stored under a name that leaves no
  // room for the suffixes added to it (an older version's) is given a shorter one.
  void leaveRoomInStoredAttachmentNames();
  // The moments of a password change at which a power cut must leave a database that opens
  // with the old or the new password; a test stops the process there.
  enum class PasswordChangeMoment {
    CopyWritten,     // re-keyed copy and pending key file on the disk, nothing committed
    StoreCommitted,  // the re-keyed store in place, the key file still pending
    KeyFileMoved,    // store and key file in place, nothing saved since
    Saved            // the save after the change returned
  };
  virtual void passwordChangeReached(PasswordChangeMoment) {}

 private:
  // Re-keys the store with `password`, writing `check` as the user's check data into the new
  // file and `keys` (when given and the password is not empty) as the key file for it. A kill
  // at any moment leaves the old store, check data and key file, or the new ones.
  // NotReopened: the new ones are in place but the store did not open again.
  CryptStore::PasswordChange rekeyStore(const QString& password, const QByteArray& check,
                                        const std::optional<QVariantMap>& keys,
                                        PreparedPasswordKeys* prepared = nullptr);
  // Moves a key file that a committed password change left pending into place, or removes
  // one that was never committed.
  void settlePendingKeyFile();

  struct ThreadArgument {
    bool syncToiCloud = false;
    std::optional<kvp::SecureBuffer> password;
    // The "Saved" message waits for the key file: a save whose key file was not written did not
    // succeed.
    bool announceSaved = false;
  };

  QUrl ownURL() const { return m_databaseURL; }
  KvCDatabaseManagerInterface* databaseManagerService() const;
  // Whether `candidate` is the password (a right one cached), without counting: the database
  // manager counts the tries of an open itself.
  bool checkDatabasePassword(const QString& candidate);
  void postOpenSequence();
  void asyncEncryptFiles(const ThreadArgument& argument);
  bool isCryptThreadCancelled() const;
  void presentErrorOnMainThread(const KvErrorPtr& error);
  void dropKeysDict();
  // Wipes the keys derived for this open (at close, or when an open fails).
  void forgetDerivedKeys();
  // Drops the key file's kept key: the next save derives one with a fresh salt.
  void forgetKeyFileKey();
  // Keeps `key` as the key file's for `password`, and what the file holds (`bytes`, `dict`).
  void keepKeyFileKey(KvCFileEncryptDecrypt::SaltedKey key, const QString& password,
                      const QByteArray& bytes, const std::optional<QVariantMap>& dict);
  void clearUndoHistory();
  bool storeFileExists() const;
  static KvErrorPtr encryptWholeFolder(const QString& folder, const QString& password,
                                       const QString& failureDescription);
  void decryptMissingFilesOfFolder(const QString& folderName, const QString& resourceType);
  void markFolderAsChanged(const QString& folderName);
  void releaseStack();
  void decreaseFilePresenterCount();
  // Takes the package's lock for this process (making a new package's folder first); false,
  // with the refusal in `error` and kept for the opening's message, when it cannot be taken.
  bool lockPackage(KvErrorPtr* error);
  // Starts (again) the wait before the save on its own, never beyond the latest time.
  void scheduleAutosave();
  void restartAutosaveTimer();
  // Nothing waits for a save on its own any more.
  void cancelAutosave();
  void autosave();
  // Whether rows of an import, an account synchronisation or a merge are under way, or a save.
  bool isWorkHoldingSaveBack() const;
  // Saves without the "Saved" message; a failure is shown once and nothing waits any more.
  bool saveOnItsOwn();

  std::shared_ptr<KvCEntityManagerFactory> m_factory;
  CryptStore* m_cryptStore = nullptr;  // owned by the coordinator
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_coordinator;
  std::shared_ptr<const kvp::ManagedObjectModel> m_managedObjectModel;
  std::unique_ptr<kvp::ManagedObjectContext> m_managedObjectContext;
  std::unique_ptr<kvp::UndoManager> m_undoManager;
  QVariantMap m_cacheDictionary;
  kvp::ManagedObject* m_currentUser = nullptr;  // owned by the context
  QUrl m_databaseURL;
  bool m_isCurrentlySaving = false;
  bool m_isUploadingToCloud = false;
  bool m_isUploadedToiCloud = true;
  bool m_isDownloadingFromCloud = false;
  std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> m_openDatabaseGuiCtrl;
  QList<KvCObjectToCloseOnDatabaseCloseProtocol*> m_guisToCloseOnDBClose;  // not owned

  std::unique_ptr<KvCContactManagerInterface> m_contactManager;
  std::unique_ptr<KvCAccountsManagerInterface> m_accountsManager;
  std::unique_ptr<KvCOnlineManagerInterface> m_onlineManager;
  std::unique_ptr<KvCExchangeRateManagerInterface> m_exchangeRateManager;
  std::unique_ptr<KvCAnalyserManagerInterface> m_analyserManager;
  std::unique_ptr<KvCCategoryManagerInterface> m_categoryManager;
  std::unique_ptr<KvCBudgetManagerInterface> m_budgetManager;
  std::unique_ptr<KvCStockManagerInterface> m_stockManager;
  std::unique_ptr<KvCReconcileManagerInterface> m_reconcileManager;
  std::unique_ptr<KvCChartsManagerInterface> m_chartsManager;
  std::unique_ptr<KvCReportsManagerInterface> m_reportsManager;
  std::unique_ptr<KvCUserDialogManager> m_dialogManager;

  KvCImportQueue m_importQueues[KvCImportQueue::kKindCount];
  QVariantMap m_externalMetadataDict;
  QVariantMap m_syncIDsDictionary;
  std::unique_ptr<QThread> m_cryptAndSyncThread;
  QTimer* m_resourcesGarbageCollectorTimer = nullptr;  // child of the handle
  QTimer* m_autosaveTimer = nullptr;                   // child of the handle
  bool m_quietSave = false;                            // a save on its own: no "Saved" message
  int m_autosaveQuietMs = kAutosaveDelayMs;
  int m_autosaveLatestMs = kAutosaveLatestMs;
  // When the waiting changes are saved at the latest; forever while none wait.
  QDeadlineTimer m_autosaveDeadline{QDeadlineTimer::Forever};
  std::unique_ptr<KvCDatabasePackageLock> m_packageLock;
  KvErrorPtr m_lockRefusal;  // why the last opening could not take the package's lock

  // Guarded by m_lock: shared with the encryption thread.
  mutable std::recursive_mutex m_lock;
  kvp::SecureBuffer m_cachedDatabasePassword;
  std::optional<QVariantMap> m_keysDict;
  // The key file's key, the password it was derived from, and the file's bytes as this handle
  // last read or wrote them: a save writes the file only when its content or password changed.
  KvCFileEncryptDecrypt::SaltedKey m_keyFileKey;
  kvp::SecureBuffer m_keyFileKeyPassword;
  QByteArray m_keyFileBytes;
  std::optional<QVariantMap> m_keyFileDict;
  std::shared_ptr<const CryptStoreKey> m_storeKey;
  std::optional<QList<FileToUpdate>> m_filesToUpdateArray;
  std::optional<QStringList> m_filesToDeleteArray;
  // Files of deleted records whose deletion an undo step still holds (main thread): the step's
  // action owns `step` (so it expires with the step) and sets `undone` when it runs.
  struct KeptForUndo {
    QStringList filePaths;
    std::weak_ptr<const int> step;
    std::shared_ptr<bool> undone;
    bool neverSaved = false;  // files of a record the store never held: they go at once
  };
  std::vector<KeptForUndo> m_keptForUndo;
  quint64 m_filePresenterRetainCount = 0;
};
