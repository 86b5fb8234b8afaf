#pragma once

#include "KvCMainGuiPasswordCallerProtocol.h"
#include "KvError.h"
#include "SecureBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

class KvCDatabaseManagerICloud;
class KvCUpdateAndReplaceGuiCtrlProtocol;
class QTimer;

// One run that brings a local database up to date from its copy in the cloud folder:
// replace (1) moves the whole package aside as a complete backup and copies the cloud copy into
// a new package with a new database ID; update (2) exchanges the store, external metadata, key
// file and exchange-rate files (set aside into a partial backup) and brings in encrypted
// resource files only the copy has.
//
// The run waits while the copy is still arriving, hands conflicts to the user, shows progress
// through its GUI controller and restores the old state on every error and on cancel: the
// local package ends byte-identical to before or fully updated, never without its store.
// Backups are named "<package name>#<yyyyMMdd_HH_mm_ss_SSSS>_full|_parts.kvdb" in the backup
// folder; `cleanBackups` prunes them after a successful run.
//
// Main thread; every later step is a timer of the run. Owned by the cloud part of the database
// manager, which is told when the run ends.
class KvCDatabaseUpdateAndReplaceManager : public QObject, public KvCMainGuiPasswordCallerProtocol {
  Q_OBJECT

 public:
  enum Mode { Replace = 1, Update = 2 };

  KvCDatabaseUpdateAndReplaceManager(const QUrl& localURL, const QUrl& iCloudURL, int mode,
                                     KvCDatabaseManagerICloud* cloud);
  ~KvCDatabaseUpdateAndReplaceManager() override;

  QUrl databaseURLToUpdateOrReplace() const { return databaseURLToUpdateOrReplace_; }
  QUrl iCloudDatabaseURL() const { return iCloudDatabaseURL_; }
  QUrl localNewDatabaseURL() const { return localNewDatabaseURL_; }
  QUrl tempDatabaseURL() const { return tempDatabaseURL_; }
  QUrl backupURLOfOldDatabase() const { return backupURLOfOldDatabase_; }
  int mode() const { return mode_; }
  // The passwords that open the result and, after a failure, the old database again: kept
  // masked in wiped buffers (gone with the run); a caller wipes any text it makes of them.
  const kvp::SecureBuffer& passwordForNewDB() const { return passwordForNewDB_; }
  const kvp::SecureBuffer& passwordOfOldDB() const { return passwordOfOldDB_; }
  void setPasswordOfOldDB(const QString& password) {
    passwordOfOldDB_ = kvp::SecureBuffer(password);
  }
  bool oldDBWasOpen() const { return oldDBWasOpen_; }
  void setOldDBWasOpen(bool open) { oldDBWasOpen_ = open; }
  bool conflictSolvedWhileWorking() const { return conflictSolvedWhileWorking_; }
  std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> guiCtrl() const { return guiCtrl_; }
  // A different controller replaces the old one, which is closed first.
  void setGuiCtrl(std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> controller);

  void start();
  void cancel();
  void fileVersionConflictSolved();
  void fileVersionConflictSolvedWhileDownloading();
  void multiDatabasesIDConflictSolved();
  void userEnteredPassword(const QString& password) override;
  void userCanceledPasswordDialog() override;

  // ---- Backups.
  QString backupStampForDate(const QDateTime& date) const;  // "yyyyMMdd_HH_mm_ss_SSSS"
  QUrl createNewBackupURLForFullDatabaseBackup(const QUrl& url, bool full) const;
  static bool isCompleteBackupFileName(const QString& name);
  QDateTime dateForBackupFileName(const QString& name) const;
  bool backupOldDatabase(KvErrorPtr* error);
  bool restoreBackupedDatabase(KvErrorPtr* error);
  bool removeFilesImportedFromiCloud(KvErrorPtr* error);
  bool deleteDatabaseIfEmpty(KvErrorPtr* error);
  static QString backupFilePathFor(const QString& filePath, const QString& originalDatabasePath,
                                   const QString& backupDatabasePath);
  KvErrorPtr backupFiles(const QStringList& paths);
  KvErrorPtr restoreFiles(const QStringList& paths);
  KvErrorPtr deleteFiles(const QStringList& paths);
  // Keeps per database the latest partial backup, every complete one younger than 14 days and
  // an older one only while no newer complete one exists; names without a stamp stay.
  void cleanBackups();
  // The backup folder ("Backups" of the base folder).
  static QString backupFolderPath();

  // ---- Steps (public for tests).
  QStringList filesToRemoveOnLocal() const { return filesToRemoveOnLocal_; }
  QStringList filesToAddFromiCloud() const { return filesToAddFromiCloud_; }
  // The links of the copy this run left out (never followed), told to the user when it ends.
  QStringList skippedLinks() const { return skippedLinks_; }
  bool tryToDecryptStoreFileFromEncryptedFileWithPassword(const QString& password,
                                                          KvErrorPtr* error);

  // For tests: the delays of the run (download poll 2.0 s, steps 0.05 s, database-ID poll
  // 0.5 s within 8.0 s).
  void setIntervalsMs(int pollMs, int stepMs, int conflictPollMs, int conflictWindowMs);

 signals:
  void finished();

 private:
  void startDownloadStatusTimer();
  void cancelDownloadStatusTimer();
  void updateDownloadStatus();
  void proceed(bool checkConflicts);
  void delayedOpeniCloudConflictsSheet();
  void delayedOpeniCloudConflictsSheetWhileDownloading();
  void startAgainAfterMultiDBConflictSolvedStartedAt(qint64 startedMs);
  bool isThereMultibleDatabaseConflict();
  void moveCloudDatabaseToLocal();
  void updatedLocalDatabaseFilesFromiCloud();
  void addNewiCloudFilesOfFolderTo(const QString& folderName, QStringList* paths);
  bool isOldVerdani_1_0_x_DatabaseOniCloud() const;
  KvErrorPtr moveFilesFromCloudToLocal(const QStringList& paths);
  void askUserForCloudDBPassword(bool wrongPassword);
  void finishedWithError(const KvErrorPtr& error);
  void finishSucessfully();
  void later(int ms, void (KvCDatabaseUpdateAndReplaceManager::*step)());
  void showCancelButton();

  QUrl databaseURLToUpdateOrReplace_;
  QUrl iCloudDatabaseURL_;
  QUrl localNewDatabaseURL_;
  QPointer<KvCDatabaseManagerICloud> cloud_;
  QUrl tempDatabaseURL_;
  std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> guiCtrl_;
  QUrl backupURLOfOldDatabase_;
  QStringList filesToRemoveOnLocal_;
  QStringList filesToAddFromiCloud_;
  QStringList skippedLinks_;
  QTimer* downloadStatusTimer_ = nullptr;  // child
  kvp::SecureBuffer passwordForNewDB_;
  kvp::SecureBuffer passwordOfOldDB_;
  bool oldDBWasOpen_ = false;
  bool conflictSolvedWhileWorking_ = false;
  bool ended_ = false;
  int mode_;
  int restartsAfterUnsettledIDConflict_ = 0;
  int pollMs_ = 2000;
  int stepMs_ = 50;
  int conflictPollMs_ = 500;
  int conflictWindowMs_ = 8000;
};
