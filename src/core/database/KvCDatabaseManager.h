#pragma once

#include "KvCDatabaseManagerInterface.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

class KvCDatabaseCloudInterface;
class KvCDatabaseGuiCtrlProtocol;
class KvCDatabaseManagerWLANInterface;
class KvCDatabaseMergeEngineInterface;
class KvCEntityManagerFactory;
class KvCOpenDatabaseManager;
class QFileSystemWatcher;
class QTimer;

// The hub of the user's databases: the databases folder "Kavaro4" and the packages in it
// ("<ID> - <filtered name>.kvdb"), creating, renaming and deleting them, opening and closing
// them (one KvCOpenDatabaseManager per open package), the last database at launch, and the
// documents waiting for import.
//
// Open databases are keyed by the package's canonical URL (KvCOpenDatabaseManager::
// canonicalDatabaseURL), so two spellings of one package share one handle and the handle's own
// close finds its entry. Listed URLs are canonical too.
//
// Once listed, the list follows the databases folder: a package copied or moved into it (or
// removed from it by other means) is listed (or dropped) a moment later, and the window is told.
//
// The database manager reaches the user through the main app manager (KvCMainAppManager);
// without one, errors are logged and no password is asked. Main thread only; not copyable.
class KvCDatabaseManager : public QObject,
                           public KvCDatabaseManagerInterface,
                           public KvDatabaseMergeDelegateProtocol {
  Q_OBJECT

 public:
  static const QString kPackageExtension;          // "kvdb"
  static const QString kDemoDatabasePrefix;        // "DEMODBKV4!"
  static const QString kLastOpenDatabaseIDKey;     // "LastOpenDatabaseID"
  static const QString kOpenLastDatabaseKey;       // "OpenLastDatabaseAfterLaunchKey"
  static const QString kCloseManagerAfterOpenKey;  // "CloseDatabaseManagerAfterOpeningDatabaseKey"
  static const QString kDemoDatabaseWasCreatedBeforeKey;  // "DemoDatabaseWasCreatedBefore"
  static const QString kWrongPasswordsKey;                // "WrongDatabasePasswords"
  // The package last opened, beside its ID: copies of a package share the ID.
  static const QString kLastOpenDatabasePathKey;  // "LastOpenDatabasePath"

  // `basisFolder` is the application's base folder; the databases folder "Kavaro4" in it is
  // made (with missing parents) when missing. A null factory makes managers with the least
  // behaviour.
  KvCDatabaseManager(const QString& basisFolder, std::shared_ptr<KvCEntityManagerFactory> factory,
                     QObject* parent = nullptr);
  ~KvCDatabaseManager() override;
  KvCDatabaseManager(const KvCDatabaseManager&) = delete;
  KvCDatabaseManager& operator=(const KvCDatabaseManager&) = delete;

  QUrl databasesFolderURL() const { return m_databasesFolderURL; }
  QString basisFolder() const { return m_basisFolder; }
  std::shared_ptr<KvCDatabaseGuiCtrlProtocol> databaseGuiCtrl() const { return m_databaseGuiCtrl; }
  void setDatabaseGuiCtrl(std::shared_ptr<KvCDatabaseGuiCtrlProtocol> controller);
  const std::shared_ptr<KvCEntityManagerFactory>& entityManagerFactory() const { return m_factory; }

  // ---- The cloud folder.
  // What makes the cloud part of each new database manager (the application installs it);
  // without one every cloud question is answered "not connected".
  using CloudFactory =
      std::function<std::unique_ptr<KvCDatabaseCloudInterface>(KvCDatabaseManager* manager)>;
  static void installCloudFactory(CloudFactory factory);
  // The cloud part; null without one. Owned by the manager, made at its creation.
  KvCDatabaseCloudInterface* cloud() const { return m_cloud.get(); }
  bool workingOniCloudChangesFor(const QUrl& url) const;
  bool iCloudAvailable() override;
  bool firstiCloudQuerySucceeded() override;
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override;
  bool isDatabaseSyncedWithiCloud(const QUrl& url) override;
  bool isDatabaseAvailableOniCloud(const QUrl& url) override;
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override;
  bool isiCloudDatabaseDownloading(const QUrl& iCloudURL) override;
  bool isiCloudDatabaseUploading(const QUrl& iCloudURL) override;
  double iCloudDownloadProgressFor(const QUrl& iCloudURL) override;
  double iCloudUploadProgressFor(const QUrl& iCloudURL) override;
  bool isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
      const QUrl& url, QVariantMap* iCloudMetaDataDict) override;
  KvErrorPtr updateFilesToiCloudForDatabase(const QList<QUrl>& files, const QUrl& url) override;
  KvErrorPtr removeFilesFromiCloudForDatabase(const QList<QUrl>& files, const QUrl& url) override;
  KvErrorPtr moveDatabaseAtURLToiCloud(const QUrl& url) override;
  KvErrorPtr removeDatabaseAtLocalURLFromiCloud(const QUrl& url) override;
  bool removeiCloudDatabaseFromDevice(const QUrl& url) override;
  bool shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& url) override;
  void updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(const QUrl& url,
                                                                           const QString& password,
                                                                           bool forceOpen) override;
  QVariantMap iCloudMetadataFor(const QUrl& url) override;
  // The readable names this device gave databases before the cloud copy showed them, by ID.
  QHash<QString, QString>& iCloudRenamingDict() { return m_iCloudRenamingDict; }

  // ---- Names of packages.
  // The text before / after the first " - "; null when there is none or it is empty.
  QString databaseIDFromDatabaseFileName(const QString& fileName) override;
  QString presentationNameFromDatabaseFileName(const QString& fileName);
  // The name shown for a package file name (without its extension): its readable name, or the
  // whole file name for a package named without the "<id> - " prefix; null when the prefix
  // stands before nothing.
  QString shownNameFromDatabaseFileName(const QString& fileName);

  // Seconds before the next password of a database (by its URL or by its ID) is tried, after
  // too many wrong ones; 0 when it may be tried now. The password prompt waits as long.
  int secondsBeforeNextPasswordTry(const QUrl& url) override;
  int secondsBeforeNextPasswordTryForDatabaseID(const QString& databaseID);
  // A password for the database at `url` was tried elsewhere than at its open (a merge, the
  // password change): a wrong one counts as at the open, a right one ends the count.
  void passwordTriedForDatabase(const QUrl& url, bool wrong) override;
  QString databaseNameFromDatabaseFileName(const QString& fileName) override {
    return presentationNameFromDatabaseFileName(fileName);
  }
  // "/" ":" "." "#" become "_", then " - " becomes "___" and "-" "_"; null for null.
  static QString filteredDatabaseName(const QString& name);
  // "<ID> - <name>.kvdb" (the name as given).
  static QString technicalDatabaseNameWithDatabaseIDAndReadableName(const QString& databaseID,
                                                                    const QString& name);
  // A new database ID: unique across machines, without " - " or a path separator.
  static QString newDatabaseID();

  // ---- The list.
  // Reads the databases folder again. Once per user (until kDemoDatabaseWasCreatedBeforeKey is
  // set) a demo database is made when the list holds none; a failure to make it is logged and
  // tried again on a later load.
  void reloadAvailableDatabases();
  // The packages (folders named "*.kvdb", extension case-sensitive), in the order the file
  // system returns them; built on first demand.
  QList<QUrl> availableDatabases();
  QList<QUrl> databasesWithDatabaseID(const QString& databaseID) override;
  quint64 countOfOpenDatabases() const { return quint64(m_openDatabases.size()); }
  bool isDatabaseOpenAtURL(const QUrl& url) const;
  KvCOpenDatabaseManager* openDatabaseManagerForURL(const QUrl& url) const;
  QList<QUrl> openDatabaseURLs() const;
  std::optional<QDateTime> lastModificationSystemDateForDatabaseAtURL(const QUrl& url) const;
  static bool isDatabaseEncryptedAtURL(const QUrl& url);

  // ---- Create, rename, delete.
  // A new empty package for the filtered `name`; null, with the reason in `error`, for a blank
  // name, a name too long for the file system or a failure of the file system.
  QUrl createNewDatabaseWithName(const QString& name, KvErrorPtr* error = nullptr);
  // Null when `name` can name a package in the databases folder; otherwise the error saying
  // why not (blank, too long for the file system).
  KvErrorPtr errorForDatabaseName(const QString& name) const;
  // The most UTF-8 bytes a readable name may have in the databases folder's file system.
  qsizetype maximumDatabaseNameBytes() const;
  bool renameDatabaseAtURLNewNameError(const QUrl& url, const QString& name, KvErrorPtr* error) {
    return renameDatabaseAtURLNewNameErrorUpdateCloudNameUpdateGui(url, name, error, true, true);
  }
  // False (with an error in `error` for refusals and file-system failures) when the package
  // keeps its name. A rename that only changes letter case goes ahead; a rename never replaces
  // another package.
  bool renameDatabaseAtURLNewNameErrorUpdateCloudNameUpdateGui(const QUrl& url, const QString& name,
                                                               KvErrorPtr* error,
                                                               bool updateCloudName,
                                                               bool updateGui);
  // Removes the package for good together with the keychain item of its password. False (and
  // an information shown) while it is open, or when it is not listed or cannot be removed.
  bool deleteDatabaseAtURL(const QUrl& url);

  // ---- Opening and closing.
  bool openDatabaseAtURL(const QUrl& url) { return openDatabaseAtURLWithPassword(url, QString()); }
  // True when the database is open afterwards. A missing password is asked for through the
  // main app manager (a password stored in the keychain answers at once, and the opening
  // completes within this call); a wrong one is reported, its keychain item deleted and the
  // database-manager window shown 0.1 s later.
  bool openDatabaseAtURLWithPassword(const QUrl& url, const QString& password);
  void passwordEnteredForDataBaseURL(const QString& password, const QUrl& url);
  void passwordDialogCanceledForURL(const QUrl& url);
  void closeDatabaseAtURL(const QUrl& url) {
    closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, true);
  }
  void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl& url, bool save,
                                                            bool sync) override;
  // Asks every open database to close (all of them, also after a refusal); true when all closed.
  bool tryToCloseAllOpenDatabases();
  // What keeps an open database from closing now (see KvCOpenDatabaseManager::closeRefusal),
  // every database's reasons chained; null when all may close. Changes nothing.
  KvErrorPtr closeRefusalOfOpenDatabases();
  // The program is to quit: every open database ends its prompts as their Cancel would.
  void cancelPromptsOfOpenDatabasesForQuit();
  void closeAllOpenDatabases();
  void openLastDatabase();
  void showDatabaseManagerGui();

  // ---- WLAN synchronisation (answered by the installed WLAN part; none without one).
  using WLANPartMaker =
      std::function<std::unique_ptr<KvCDatabaseManagerWLANInterface>(KvCDatabaseManager&)>;
  // Every database manager made afterwards makes its WLAN part with `maker` (empty: none).
  static void installWLANPartMaker(WLANPartMaker maker);
  KvCDatabaseManagerWLANInterface* wlanPart() const { return m_wlanPart.get(); }
  KvCWLANManagerInterface* wlanManager() override;
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override;
  bool deleteSyncMetadataFileForDatabaseAtURL(const QUrl& url) override;
  // The package a WLAN synchronisation holds (it is not opened); empty when none.
  QUrl URLForDatabaseInWiFiSync();

  // ---- Documents waiting for import.
  QUrl tempFilesForImportFolderURL() const;
  // A copy of `file` in the waiting folder (owner-only) under its own name; null, with the
  // reason in `error`, when the file does not exist or the copy cannot be made.
  QUrl saveFileForImportTemporary(const QUrl& file, KvErrorPtr* error = nullptr);
  // Removes the copies waiting for the database at `url` (their import will not happen).
  void discardTemporaryFilesForImportToDatabaseAtURL(const QUrl& url);
  void openDatabaseOrShowSelectionForFileURL(const QUrl& copy);
  // A map {"DatabaseURL", "FileURL"} or a list of such maps.
  void addTemporaryFilesForImport(const QVariant& files);
  QList<QUrl> temporaryFilesForImportToDatabaseAtURL(const QUrl& url);
  void cleanFilesForImportFolder();
  // Whether `file` is a copy in the waiting folder.
  bool isTemporaryFileForImport(const QUrl& file) const;
  // Conversion of a database of the previous major version: the list is reloaded when it
  // begins (its new package shows), its progress goes to the window by the old file's URL, and
  // after success the window sees 1.0 and the list is reloaded half a second later.
  void importKavaro3DatabaseAtURL(const QUrl& url);
  // One entry per running conversion: "originalURL" (the old file), "finalName" (the new
  // database's name, when known) and "progress" (0 to 1). Empty when none runs.
  QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() const;
  // Reloads the list of databases and tells the window.
  void updateDatabasesAfterImportStateChanged();

  // ---- Merging two local databases into a new third one (the merge engine comes from the
  // factory). The delegate answers every question of the engine exactly once; the result is
  // listed only as a whole package (store, and key file when A has one); the two sources are
  // never changed.
  // False (one error per database that takes part in a running merge, or the engine's refusal)
  // when the merge did not start.
  bool mergeDatabaseAWithDatabaseBError(const QUrl& databaseA, const QUrl& databaseB,
                                        KvErrorPtr* error);
  // Whether the database at `url` is A or B of a running merge (it cannot be opened then).
  bool workingOnDatabaseMergeFor(const QUrl& url) const override;
  qsizetype countOfRunningMerges() const { return m_runningDBMergeManagers.size(); }
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine* manager) override;
  void mergeCanceledforMergeManager(Engine* manager) override;
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& storeURL,
                                                                     Engine* manager) override;
  void passwordForDatabaseNameForMergeManager(const QString& question, Engine* manager) override;
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& databaseURL,
                                                      Engine* manager) override;
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& keyFileURL,
                                                               const QUrl& databaseURL,
                                                               Engine* manager) override;
  void contentsOfFolderOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                           const QUrl& databaseURL,
                                                           Engine* manager) override;
  void saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                                const QUrl& folderURL,
                                                                const QUrl& databaseURL,
                                                                Engine* manager) override;
  void localFileURLOfKindForImageNameForDatabaseURLForMergeManager(ResourceKind kind,
                                                                   const QString& name,
                                                                   const QUrl& databaseURL,
                                                                   Engine* manager) override;
  // The resource folder of `kind` in the package at `url` (plain, or its place in "Encrypted").
  static QUrl resourceFolderURLOfKindForDatabaseURL(ResourceKind kind, const QUrl& url);
  // A new listed package named `name` holding the store file (moved); null (nothing left
  // behind) when the name is empty, the store is missing or the package cannot be made.
  QUrl createNewMergeDatabaseWithResultingStoreFileAtAndName(const QUrl& storeURL,
                                                             const QString& name,
                                                             KvErrorPtr* error = nullptr);
  // Moves every entry of `source` into `target` (made when missing); entries whose names exist
  // in the target stay. False for a missing argument or when the target cannot be made.
  static bool moveContentsOfFolderAtURLToNewURL(const QUrl& source, const QUrl& target);

 private:
  std::shared_ptr<KvCDatabaseMergeEngineInterface> runningMergeManager(const Engine* manager) const;
  QVariantMap mergeInfoDictForFinalDatabaseforMergeManager(Engine* manager);
  void deleteDatabaseInfosForMergeManager(Engine* manager);
  void endMergeForMergeManager(Engine* manager);
  QString uniqueMergedDatabaseName(const QString& base);

  void createDemoDatabaseIfNeverMade();
  // The folder changed: lists it again once the changes have settled, and tells the window when
  // the list is not the same.
  void databasesFolderChanged();
  void followDatabasesFolder();
  void tellGuiDatabasesChanged();
  // The list again a moment later (after a failed or ended opening), unless a database opened
  // meanwhile: that opening decided about the list.
  void showDatabaseManagerGuiLater();
  void retireHandle(const std::shared_ptr<KvCOpenDatabaseManager>& handle);
  void presentError(const KvErrorPtr& error) const;
  qsizetype indexOfListedURL(const QUrl& url);

  std::shared_ptr<KvCEntityManagerFactory> m_factory;
  QUrl m_databasesFolderURL;
  std::optional<QList<QUrl>> m_databaseURLsArray;
  QFileSystemWatcher* m_folderWatcher = nullptr;  // owned (Qt parent)
  QTimer* m_folderSettleTimer = nullptr;          // owned (Qt parent)
  std::shared_ptr<KvCDatabaseGuiCtrlProtocol> m_databaseGuiCtrl;
  quint64 m_successfulOpenings = 0;  // counts the openings, for showDatabaseManagerGuiLater
  QHash<QUrl, std::shared_ptr<KvCOpenDatabaseManager>> m_openDatabases;
  QList<QUrl> m_openedSuccessfully;  // handles that finished an opening
  QList<std::shared_ptr<KvCOpenDatabaseManager>>
      m_retiredHandles;  // closed, freed on the next turn
  QHash<QString, QString> m_iCloudRenamingDict;
  QHash<QString, QList<QUrl>> m_temporaryFilesForImportDict;
  QString m_basisFolder;
  // While a password question runs inside openDatabaseAtURLWithPassword: the URL asked for and
  // the answer when it came back before the question returned.
  std::optional<QUrl> m_askingSynchronouslyFor;
  std::optional<QString> m_immediatePassword;
  // Wrong passwords given for a database, and the time before which the next one is not tried.
  // Kept in the user defaults (kWrongPasswordsKey) by the database's identity, its real path and
  // the salt heading its store: neither a restart nor another way to the same files (a link, a
  // package renamed even without its identity, a copy) starts the count anew. Each open makes a new
  // handle, so the handle's own count would never grow.
  struct WrongPasswords {
    int count = 0;
    QDateTime retryAt;
  };
  // The records of the database with `databaseID`, at the real path `path` or with the store
  // salt `storeSalt` (any may be empty) taken together; a count of 0 when there is none.
  WrongPasswords wrongPasswordsOf(const QString& databaseID, const QString& path,
                                  const QString& storeSalt = QString()) const;
  // Seconds from now until `retryAt`, at least 0 and at most the longest wait.
  int secondsUntil(const QDateTime& retryAt) const;
  // True (with the reason shown) while a database's password may not be tried yet.
  bool isWaitingAfterWrongPasswords(const QUrl& url);
  // `url` is canonical.
  void noteWrongPassword(const QUrl& url);
  void forgetWrongPasswords(const QUrl& url);
  QList<std::shared_ptr<KvCDatabaseMergeEngineInterface>> m_runningDBMergeManagers;
  // Made last and destroyed first: it stops announcing this device before the rest goes.
  std::unique_ptr<KvCDatabaseManagerWLANInterface> m_wlanPart;
  // Last: made after everything else, gone before it.
  std::unique_ptr<KvCDatabaseCloudInterface> m_cloud;
};
