#pragma once

#include "KvCDatabaseCloudInterface.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <array>
#include <atomic>
#include <memory>

class KvCDatabaseManager;
class KvCDatabaseUpdateAndReplaceManager;
class QTimer;

namespace kvp {
class CloudFolderWatch;
struct CloudItem;
struct CloudSnapshot;
}  // namespace kvp

// The database manager's copies of databases in the cloud folder: a folder the user chose
// (user default KvCDatabaseManagerInterface::cloudFolderPathKey()) that a sync client keeps in
// step between devices; the copies are the packages in its folder "Documents".
//
// Availability and watch (this file), file operations (…FileManagement.cpp) and the handling of
// changes with the update and replace runs (…ChangeManager.cpp). A copy is connected to a local
// package by the entry "iCloud" of the package's sync IDs (its database ID in the folder).
//
// Main thread, except the questions the encryption thread asks (KvCDatabaseCloudInterface): they
// read the container path under a lock and the watch's snapshot, an immutable value.
class KvCDatabaseManagerICloud : public QObject, public KvCDatabaseCloudInterface {
  Q_OBJECT

 public:
  static QString availabilityChangedNotification();          // "KvCOpenDatabaseManager_iCloud…"
  static QString replaceManagerStatusChangedNotification();  // "iCloudReplaceManagerStatusChanged"
  static QString replaceManagerFinishedSucessfullyNotification();
  static QString documentsFolderName();  // "Documents"

  // Checks the availability at once (and again on KvCloudFolderPathChanged).
  explicit KvCDatabaseManagerICloud(KvCDatabaseManager* manager);
  ~KvCDatabaseManagerICloud() override;
  KvCDatabaseManager* databaseManager() const { return manager_; }
  kvp::CloudFolderWatch& watch() const { return *watch_; }

  // ---- Availability and watch.
  // Available when the user default names an existing writable folder.
  void checkIfICloudIsAvailable();
  bool iCloudAvailable() override;
  bool firstiCloudQuerySucceeded() override { return firstQuerySucceeded_; }
  QString urlToUbiquityContainer() const;  // path; empty while unavailable
  void startWatchingiCloud();
  void stopWatchingiCloud();
  std::shared_ptr<const kvp::CloudSnapshot> metaDataItemsForiCloudPaths() const;
  bool isiCloudDatabaseCompeletlyDownloaded(const QUrl& iCloudURL);
  bool isiCloudDatabaseDownloading(const QUrl& iCloudURL) override;
  bool isiCloudDatabaseUploading(const QUrl& iCloudURL) override;
  double iCloudDownloadProgressFor(const QUrl& iCloudURL) override;
  double iCloudUploadProgressFor(const QUrl& iCloudURL) override;
  QVariantMap iCloudMetadataFor(const QUrl& url) override;
  static QVariantMap metadataOfItem(const kvp::CloudItem& item);
  bool isThereAMultibleDatabaseIDiCloudConflict();
  // After a change of the folder: adopts the readable names other devices gave copies.
  void checkForRenamediCloudDatabases();

  // ---- File operations.
  QString urlToDatabasesFolderInUbiquityContainer();  // path; empty while unavailable
  QString iCloudDatabaseIDForLocalDatabaseURL(const QUrl& url);
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override;
  static QString iCloudFilePathFor(const QString& filePath, const QString& originalDatabasePath,
                                   const QString& newDatabasePath);
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override;
  bool isDatabaseSyncedWithiCloud(const QUrl& url) override;
  bool isDatabaseAvailableOniCloud(const QUrl& url) override;
  quint64 countOfAvailableDatabasesOniCloud();
  QList<QVariantMap> availableDatabasesOniCloud();
  KvErrorPtr moveDatabaseAtURLToiCloud(const QUrl& url) override;
  KvErrorPtr removeDatabaseAtCloudURLFromiCloud(const QUrl& iCloudURL);
  KvErrorPtr removeDatabaseAtLocalURLFromiCloud(const QUrl& url) override;
  KvErrorPtr moveDatabaseFromiCloudURLToLocalDatabseURL(const QUrl& iCloudURL,
                                                        const QUrl& localURL);
  KvErrorPtr renameiCloudDatabaseAtiCloudURLToFilteredName(const QUrl& iCloudURL,
                                                           const QString& name) override;
  KvErrorPtr beginDownloadOfDatabaseFromiCloudAtURL(const QUrl& iCloudURL);
  KvErrorPtr updateFilesToiCloudForDatabase(const QList<QUrl>& files, const QUrl& url) override;
  KvErrorPtr removeFilesFromiCloudForDatabase(const QList<QUrl>& files, const QUrl& url) override;
  bool removeiCloudDatabaseFromDevice(const QUrl& url) override;
  // Copies the folder at `source` to `target` (which must not exist) without following or
  // copying symbolic links and without the sync client's files; nothing is written outside
  // `target`. False (target removed again) on any failure.
  static bool copyPackageSafely(const QString& source, const QString& target, QString* failure);
  // Moves an item, across file systems too; false when it stays where it was.
  static bool moveItem(const QString& source, const QString& target, QString* failure);

  // ---- Change handling and runs.
  bool areThereiCloudConflictsOfDatabaseAtURL(const QUrl& iCloudURL);
  bool isiCloudDatabaseVersionCompatibleWithThisAppVersionForiCloudDatabaseURL(
      const QUrl& iCloudURL, QVariantMap* iCloudMetaDataDict);
  bool isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
      const QUrl& url, QVariantMap* iCloudMetaDataDict) override;
  bool shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& url) override;
  bool manageiCloudChangesForDatabase(const QUrl& url);
  bool checkForInstantOpenDatabase(const QUrl& url);
  bool workingOniCloudChangesFor(const QUrl& url) override;
  void updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(const QUrl& url,
                                                                           const QString& password,
                                                                           bool forceOpen) override;
  KvErrorPtr updateLocalDatabaseWithiCloudVersionFor(const QUrl& url, const QString& password,
                                                     bool forceOpen);
  bool isCloudUpdateAllowedAtTheMomentFor(const QUrl& url);
  bool registerDelayedCloudUpdateForDatabase(const QUrl& url);
  void tryToExecuteDelayedCloudUpdates();
  KvErrorPtr replaceLocalDatabaseWithiCloudVersionFor(const QUrl& url);
  // A copy only the cloud folder has becomes a local database: a replace run whose local
  // package does not exist yet (the copy's connected local database when there is one).
  KvErrorPtr importiCloudDatabaseAtiCloudURL(const QUrl& iCloudURL);
  void replaceManagerFinishedSucessfully(KvCDatabaseUpdateAndReplaceManager* run);
  void replaceManagerFinishedWithError(KvCDatabaseUpdateAndReplaceManager* run,
                                       const KvErrorPtr& error);
  qsizetype countOfRunningRuns() const { return runs_.size(); }
  QList<QUrl> delayedCloudDatabases() const { return delayed_.values(); }

  // The run working on the local package; null when none.
  KvCDatabaseUpdateAndReplaceManager* runFor(const QUrl& url) const;

  // For tests: the delay before waiting updates are tried again (0.5 s), and the delays of
  // new runs (see KvCDatabaseUpdateAndReplaceManager::setIntervalsMs; negative: the run's own).
  void setDelayedUpdateIntervalMs(int ms) { delayedIntervalMs_ = ms; }
  void setRunIntervalsMs(int pollMs, int stepMs, int conflictPollMs, int conflictWindowMs) {
    runIntervals_ = {pollMs, stepMs, conflictPollMs, conflictWindowMs};
  }

 private:
  void notifyDelegatesAboutAvailibiltyChange();
  void iCloudQueryDidUpdate();
  QList<const kvp::CloudItem*> itemsForDatabaseID(const kvp::CloudSnapshot& snapshot,
                                                  const QString& databaseID) const;
  const kvp::CloudItem* firstItemFor(const kvp::CloudSnapshot& snapshot, const QUrl& url) const;
  KvCDatabaseUpdateAndReplaceManager* startRun(const QUrl& url, const QUrl& iCloudURL, int mode,
                                               bool forceOpen, const QString& password);
  std::unique_ptr<KvCDatabaseUpdateAndReplaceManager> takeRun(
      KvCDatabaseUpdateAndReplaceManager* run);

  KvCDatabaseManager* manager_;
  std::unique_ptr<kvp::CloudFolderWatch> watch_;
  mutable QMutex propertyLock_;  // guards available_ and container_
  bool available_ = false;
  QString container_;
  std::atomic<bool> firstQuerySucceeded_{false};  // also read by the encryption thread
  std::vector<std::unique_ptr<KvCDatabaseUpdateAndReplaceManager>> runs_;
  QSet<QUrl> delayed_;
  QTimer* delayedTimer_ = nullptr;  // child
  int delayedIntervalMs_ = 500;
  quint64 observer_ = 0;
  std::array<int, 4> runIntervals_{-1, -1, -1, -1};
};
