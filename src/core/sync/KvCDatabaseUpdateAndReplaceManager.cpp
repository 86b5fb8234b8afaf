/*
 * Brings a local database package up to date from its cloud copy, as a chain of short timer steps
 * on one object. start() checks the input, closes an open database and, for a replace, makes the
 * backup; it then waits in updateDownloadStatus() or goes straight to proceed(). proceed() hands
 * conflicts to the user and afterwards picks moveCloudDatabaseToLocal() or
 * updatedLocalDatabaseFilesFromiCloud(). A run ends in finishedWithError() or finishSucessfully(),
 * which set ended_ so that steps still queued do nothing. The backup URL, the two file lists and
 * skippedLinks_ carry what the ending needs to undo or report.
 */
#include "KvCDatabaseUpdateAndReplaceManager.h"
#include "KvCOrdersInDoubt.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUpdateAndReplaceGuiCtrlProtocol.h"

#include "CloudFolderWatch.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SystemError.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <cerrno>

namespace {

KvErrorPtr builtError(const QString& description) {
  return KvError::errorWithTitleDescription(kvp::tr("_ERROR"), description);
}

KvErrorPtr fileError(const QString& path, const QString& failure = QString()) {
  // Reads errno, so it has to be called before anything else can change it. An errno of 0 becomes
  // EIO, which keeps a failure from being described as success.
  return KvError::errorWithNSError(
      kvp::SystemError::fromErrno(errno ? errno : EIO, failure.isEmpty() ? path : failure));
}

// What the user is told about links of the copy that were left out.
KvErrorPtr linksError(const QStringList& links, bool warning = false) {
  const QString text = kvp::tr("_ICLOUD_LINKS_NOT_FOLLOWED").arg(links.join(QLatin1Char('\n')));
  return warning ? KvError::warningWithTitleDescription(kvp::tr("_WARNING"), text)
                 : KvError::errorWithTitleDescription(kvp::tr("_ERROR"), text);
}

// QFileInfo::exists() follows links and is false for a dangling one; the second test makes such a
// name count as taken too.
bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// The path of `path` below `root` ("" for the root itself), or null when it lies elsewhere.
QString relativeBelow(const QString& root, const QString& path) {
  if (path == root) return QStringLiteral("");
  // The slash belongs to the prefix: below "/d/Home", "/d/Home/a/b" gives "a/b", while
  // "/d/Home2/a" gives null. Callers that test isEmpty() treat the root itself and a path
  // elsewhere alike.
  if (!path.startsWith(root + QLatin1Char('/'))) return QString();
  return path.mid(root.size() + 1);
}

// The links anywhere in the folder `folder` (at `path`), which a copy of it leaves out; the sync
// client's own files are not counted.
void collectLinks(const kvp::OpenedFolder& folder, const QString& path, QStringList* links) {
  // Recursion enters real folders only. A link is recorded but not entered, so links that point
  // back up cannot make this endless.
  for (const QString& name : folder.entryNames()) {
    if (kvp::CloudFolderWatch::isClientFileName(name)) continue;
    const kvp::OpenedFolder::Kind kind = folder.kindOf(name);
    if (kind == kvp::OpenedFolder::Kind::Link)
      links->append(path + QLatin1Char('/') + name);
    else if (kind == kvp::OpenedFolder::Kind::Folder)
      collectLinks(folder.folder(name), path + QLatin1Char('/') + name, links);
  }
}

qint64 nowMs() {
  // The clock starts at the first call, so only differences between two values mean anything. It
  // measures elapsed time and not the time of day.
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

}  // namespace

KvCDatabaseUpdateAndReplaceManager::KvCDatabaseUpdateAndReplaceManager(
    const QUrl& localURL, const QUrl& iCloudURL, int mode, KvCDatabaseManagerICloud* cloud)
    : databaseURLToUpdateOrReplace_(localURL),
      iCloudDatabaseURL_(iCloudURL),
      cloud_(cloud),
      mode_(mode) {
  downloadStatusTimer_ = new QTimer(this);
  // Single shot: the next poll is armed only after updateDownloadStatus() has decided to wait
  // further, so polls cannot pile up behind a slow check or an open conflict sheet.
  downloadStatusTimer_->setSingleShot(true);
  connect(downloadStatusTimer_, &QTimer::timeout, this,
          &KvCDatabaseUpdateAndReplaceManager::updateDownloadStatus);
}

KvCDatabaseUpdateAndReplaceManager::~KvCDatabaseUpdateAndReplaceManager() {
  cancelDownloadStatusTimer();
  if (guiCtrl_) guiCtrl_->closeGui();
  // The temporary folder with the decrypted store belongs to the run and goes with it; whoever
  // needs the store has to take it before the run is destroyed.
  if (!tempDatabaseURL_.isEmpty())
    kvp::OpenedFolder::removeTreeAtPath(tempDatabaseURL_.toLocalFile());
}

void KvCDatabaseUpdateAndReplaceManager::setIntervalsMs(int pollMs, int stepMs, int conflictPollMs,
                                                        int conflictWindowMs) {
  pollMs_ = pollMs;
  stepMs_ = stepMs;
  conflictPollMs_ = conflictPollMs;
  conflictWindowMs_ = conflictWindowMs;
}

void KvCDatabaseUpdateAndReplaceManager::setGuiCtrl(
    std::shared_ptr<KvCUpdateAndReplaceGuiCtrlProtocol> controller) {
  // Setting the same controller again must not close the window it is showing.
  if (guiCtrl_ == controller) return;
  if (guiCtrl_) guiCtrl_->closeGui();
  guiCtrl_ = std::move(controller);
}

void KvCDatabaseUpdateAndReplaceManager::later(int ms,
                                               void (KvCDatabaseUpdateAndReplaceManager::*step)()) {
  // With `this` as context the timer is dropped when the run is destroyed. ended_ is tested when
  // the timer fires, not when it is set, so a cancel in between still stops the step.
  QTimer::singleShot(ms, this, [this, step] {
    if (!ended_) (this->*step)();
  });
}

void KvCDatabaseUpdateAndReplaceManager::showCancelButton() {
  if (guiCtrl_)
    guiCtrl_->showCancelButtonWithAction([self = QPointer(this)] {
      // The controller is shared and may outlive the run, so the action holds a guarded pointer.
      if (self) self->cancel();
    });
}

// ---- Start and the download wait.

void KvCDatabaseUpdateAndReplaceManager::start() {
  // Also entered a second time after a database ID conflict, so the state set below may already be
  // there from the first pass.
  if (ended_ || !cloud_) return;
  if (databaseURLToUpdateOrReplace_.isEmpty() || iCloudDatabaseURL_.isEmpty()) {
    finishedWithError(
        builtError(QStringLiteral("Missing databaseURLToReplace or iCloudDatabaseURL")));
    return;
  }
  if (mode_ != Replace && mode_ != Update) {
    finishedWithError(builtError(QStringLiteral("UpdateOrReplaceMode is unknown")));
    return;
  }
  bool wait = false;
  // The copy is checked before the local database is closed or moved, so on the first pass an
  // error here leaves the local package as it was.
  if (!cloud_->isiCloudDatabaseCompeletlyDownloaded(iCloudDatabaseURL_)) {
    if (!cloud_->isDatabaseAvailableOniCloud(iCloudDatabaseURL_)) {
      finishedWithError(
          builtError(QStringLiteral("%1 not found on iCloud").arg(iCloudDatabaseURL_.toString())));
      return;
    }
    if (!cloud_->isiCloudDatabaseDownloading(iCloudDatabaseURL_)) {
      if (KvErrorPtr error = cloud_->beginDownloadOfDatabaseFromiCloudAtURL(iCloudDatabaseURL_)) {
        finishedWithError(error);
        return;
      }
    }
    // A copy still arriving is waited for.
    wait = true;
  }
  KvCDatabaseManager* manager = cloud_->databaseManager();
  if (manager->isDatabaseOpenAtURL(databaseURLToUpdateOrReplace_)) {
    if (KvCOpenDatabaseManager* handle =
            manager->openDatabaseManagerForURL(databaseURLToUpdateOrReplace_)) {
      // The password is fetched while the database is still open and its handle can be asked. The
      // plain string is wiped as soon as the masked buffer is built.
      QString cached = handle->cachedDatabasePassword();
      passwordOfOldDB_ = kvp::SecureBuffer(cached);
      kvp::SecureBuffer::wipe(cached);
      // The old password is taken to open the result as well, until userEnteredPassword() puts
      // another in its place.
      passwordForNewDB_ = passwordOfOldDB_;
    }
    // Has to happen before any file is moved: the backup and the exchange of files both work on
    // the package of this database.
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(databaseURLToUpdateOrReplace_,
                                                                  true, false);
    oldDBWasOpen_ = true;
  } else if (passwordForNewDB_.isEmpty() && oldDBWasOpen_) {
    // Opening asked for the update: its password opens the result.
    passwordForNewDB_ = passwordOfOldDB_;
  }
  // A replace sets the whole package aside already here, before a possible download wait, so
  // cancelling that wait has to restore it too. An update backs up its files only just before
  // exchanging them.
  if (mode_ == Replace) {
    KvErrorPtr error;
    if (!backupOldDatabase(&error)) {
      finishedWithError(error);
      return;
    }
  }
  if (wait) {
    if (guiCtrl_) {
      guiCtrl_->showGui();
      guiCtrl_->showStatusString(kvp::tr("_ICLOUD_HINT_DATABASE_DOWNLOADING"));
      guiCtrl_->showProgress(0);
    }
    // The button is offered for the wait only; updateDownloadStatus() hides it before the files
    // are touched.
    showCancelButton();
    startDownloadStatusTimer();
    return;
  }
  proceed(true);
}

void KvCDatabaseUpdateAndReplaceManager::startDownloadStatusTimer() {
  downloadStatusTimer_->start(pollMs_);
}

void KvCDatabaseUpdateAndReplaceManager::cancelDownloadStatusTimer() {
  if (downloadStatusTimer_) downloadStatusTimer_->stop();
}

void KvCDatabaseUpdateAndReplaceManager::updateDownloadStatus() {
  if (ended_ || !cloud_) return;
  bool waitFurther = false;
  // Everything is asked anew at each poll, because the copy can vanish, run into a conflict or
  // stop downloading between two polls.
  if (!cloud_->isiCloudDatabaseCompeletlyDownloaded(iCloudDatabaseURL_)) {
    if (!cloud_->isDatabaseAvailableOniCloud(iCloudDatabaseURL_)) {
      // Replace: the complete backup stays in the backup folder (restored below).
      finishedWithError(
          builtError(QStringLiteral("%1 not found on iCloud").arg(iCloudDatabaseURL_.toString())));
      return;
    }
    if (cloud_->areThereiCloudConflictsOfDatabaseAtURL(iCloudDatabaseURL_) ||
        isThereMultibleDatabaseConflict()) {
      // The timer is not armed again on this path. Polling resumes only through
      // fileVersionConflictSolvedWhileDownloading().
      if (guiCtrl_) guiCtrl_->closeGui();
      later(stepMs_,
            &KvCDatabaseUpdateAndReplaceManager::delayedOpeniCloudConflictsSheetWhileDownloading);
      return;
    }
    // A download that has stopped is started again rather than waited for in vain.
    if (!cloud_->isiCloudDatabaseDownloading(iCloudDatabaseURL_)) {
      if (KvErrorPtr error = cloud_->beginDownloadOfDatabaseFromiCloudAtURL(iCloudDatabaseURL_)) {
        finishedWithError(error);
        return;
      }
    }
    waitFurther = true;
  }
  if (guiCtrl_) {
    const double p = cloud_->iCloudDownloadProgressFor(iCloudDatabaseURL_);
    guiCtrl_->showGui();
    guiCtrl_->showStatusString(kvp::tr("_ICLOUD_HINT_DATABASE_DOWNLOADING"));
    // The progress comes in percent and is shown as a fraction, so 45 becomes 0.45. A value
    // outside 0 to 100 gives no usable figure and shows the indeterminate bar.
    if (p >= 0 && p <= 100)
      guiCtrl_->showProgress(p / 100.0);
    else
      guiCtrl_->showIndeterminateProgress();
    showCancelButton();
  }
  if (waitFurther) {
    startDownloadStatusTimer();
    return;
  }
  if (guiCtrl_) guiCtrl_->hideCancelButton();
  proceed(true);
}

// ---- Proceeding and conflicts.

bool KvCDatabaseUpdateAndReplaceManager::isThereMultibleDatabaseConflict() {
  return cloud_ && cloud_->isThereAMultibleDatabaseIDiCloudConflict();
}

void KvCDatabaseUpdateAndReplaceManager::proceed(bool checkConflicts) {
  // With false the check is left out: after the user has dealt with a version conflict the run
  // goes on, even if one is still reported, instead of opening the same sheet again.
  if (checkConflicts && (cloud_->areThereiCloudConflictsOfDatabaseAtURL(iCloudDatabaseURL_) ||
                         isThereMultibleDatabaseConflict())) {
    if (guiCtrl_) guiCtrl_->closeGui();
    later(stepMs_, &KvCDatabaseUpdateAndReplaceManager::delayedOpeniCloudConflictsSheet);
    return;
  }
  if (guiCtrl_) {
    guiCtrl_->showGui();
    guiCtrl_->showStatusString(
        kvp::tr(mode_ == Replace ? "_ICLOUD_HINT_REPLACE" : "_ICLOUD_HINT_UPDATE"));
    guiCtrl_->showIndeterminateProgress();
  }
  // The file work runs in one go in its own step; the delay returns to the event loop first, so
  // the status set above can be drawn.
  later(stepMs_, mode_ == Replace
                     ? &KvCDatabaseUpdateAndReplaceManager::moveCloudDatabaseToLocal
                     : &KvCDatabaseUpdateAndReplaceManager::updatedLocalDatabaseFilesFromiCloud);
}

void KvCDatabaseUpdateAndReplaceManager::delayedOpeniCloudConflictsSheet() {
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  QPointer<KvCDatabaseUpdateAndReplaceManager> self(this);
  // The ID conflict goes first, since settling it restarts the run and proceed() then looks for
  // version conflicts again.
  if (isThereMultibleDatabaseConflict()) {
    // The callback may come after the run is gone, hence the guarded pointer. Without a main
    // manager, or when it returns false, the follow-up is called directly, so the run does not
    // wait for an answer that will not come.
    if (!main || !main->solveMultibleDatabasesIDConflictOniCloudConflict([self] {
          if (self) self->multiDatabasesIDConflictSolved();
        }))
      multiDatabasesIDConflictSolved();
    return;
  }
  if (!main || !main->solveFileVersionConflictForURL(iCloudDatabaseURL_, [self] {
        if (self) self->fileVersionConflictSolved();
      }))
    fileVersionConflictSolved();
}

void KvCDatabaseUpdateAndReplaceManager::fileVersionConflictSolved() {
  // The answer can arrive after the run has ended, for example by a cancel; it must not set it
  // going again.
  if (ended_) return;
  conflictSolvedWhileWorking_ = true;
  proceed(false);
}

void KvCDatabaseUpdateAndReplaceManager::delayedOpeniCloudConflictsSheetWhileDownloading() {
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  QPointer<KvCDatabaseUpdateAndReplaceManager> self(this);
  if (!main || !main->solveFileVersionConflictForURL(iCloudDatabaseURL_, [self] {
        if (self) self->fileVersionConflictSolvedWhileDownloading();
      }))
    fileVersionConflictSolvedWhileDownloading();
}

void KvCDatabaseUpdateAndReplaceManager::fileVersionConflictSolvedWhileDownloading() {
  if (ended_) return;
  conflictSolvedWhileWorking_ = true;
  // Returns to polling and not to proceed(), because the copy may still be incomplete.
  later(stepMs_, &KvCDatabaseUpdateAndReplaceManager::updateDownloadStatus);
}

void KvCDatabaseUpdateAndReplaceManager::multiDatabasesIDConflictSolved() {
  if (ended_) return;
  const qint64 started = nowMs();
  // Waits two steps but at most 100 ms: the default step of 50 ms gives 100, a step of 10 ms gives
  // 20. The window is counted from `started`, before this delay.
  QTimer::singleShot(std::min(100, stepMs_ * 2), this, [this, started] {
    if (!ended_) startAgainAfterMultiDBConflictSolvedStartedAt(started);
  });
}

void KvCDatabaseUpdateAndReplaceManager::startAgainAfterMultiDBConflictSolvedStartedAt(
    qint64 startedMs) {
  if (ended_) return;
  // startedMs is passed along unchanged, so polling does not extend the window. With the default
  // intervals the looks come at about 100, 600 and so on up to 7600 ms, and the one at about 8100
  // ms falls outside the window and decides.
  if (nowMs() - startedMs < conflictWindowMs_ && isThereMultibleDatabaseConflict()) {
    QTimer::singleShot(conflictPollMs_, this, [this, startedMs] {
      if (!ended_) startAgainAfterMultiDBConflictSolvedStartedAt(startedMs);
    });
    return;
  }
  // The counter rises only when the conflict outlasted the window, and it is not reset during the
  // run. The first time the run starts over, the second time it ends here.
  if (isThereMultibleDatabaseConflict() && ++restartsAfterUnsettledIDConflict_ >= 2) {
    // Nobody settles it: starting over for ever would keep the database closed. The run ends
    // and the old state comes back, as on cancel.
    cancelDownloadStatusTimer();
    KvErrorPtr error = builtError(kvp::tr("_ICLOUD_CONFLICT_NOT_SETTLED"));
    // The imported files go first, then the old package returns. Trouble in doing so is attached
    // to the conflict error, which stays the main one. finishedWithError() repeats the clean-up
    // only while backupURLOfOldDatabase_ is still set.
    if (mode_ == Replace) {
      KvErrorPtr restore;
      removeFilesImportedFromiCloud(&restore);
      if (restoreBackupedDatabase(&restore)) deleteDatabaseIfEmpty(&restore);
      if (restore) error->addSubError(restore);
    }
    finishedWithError(error);
    return;
  }
  // Goes back to the very start, so that availability, download state and conflicts of the copy
  // are all checked again after the settlement.
  later(stepMs_, &KvCDatabaseUpdateAndReplaceManager::start);
}

// ---- Replace.

void KvCDatabaseUpdateAndReplaceManager::moveCloudDatabaseToLocal() {
  KvCDatabaseManager* manager = cloud_->databaseManager();
  const QFileInfo cloudInfo(iCloudDatabaseURL_.toLocalFile());
  // A fresh UUID, " - " and the presentation name, in the folder of the old package. The new
  // package thus gets a name of its own and does not take over the old one.
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                       QStringLiteral(" - ") +
                       manager->presentationNameFromDatabaseFileName(cloudInfo.fileName());
  const QString folder = QFileInfo(databaseURLToUpdateOrReplace_.toLocalFile()).absolutePath();
  localNewDatabaseURL_ = QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
  if (exists(localNewDatabaseURL_.toLocalFile())) {
    KvErrorPtr error = builtError(
        QStringLiteral("Database already exits at %1").arg(localNewDatabaseURL_.toLocalFile()));
    // If the old package cannot be put back, that failure becomes the main error and the name
    // clash is attached to it.
    KvErrorPtr restore;
    if (!restoreBackupedDatabase(&restore) && restore) {
      restore->addSubError(error);
      error = restore;
    }
    // Has to come before finishedWithError(), which may call removeFilesImportedFromiCloud().
    localNewDatabaseURL_.clear();  // not this run's: never removed
    finishedWithError(error);
    return;
  }
  // The copy is taken without its links: they are named to the user at the end.
  QString copyLink;
  const kvp::OpenedFolder copy = kvp::OpenedFolder::openedInside(iCloudDatabaseURL_.toLocalFile(),
                                                                 QString(), false, &copyLink);
  if (copy.isValid())
    collectLinks(copy, QDir::cleanPath(iCloudDatabaseURL_.toLocalFile()), &skippedLinks_);
  // The transfer is tried only when the copy could be opened. Otherwise the error names the link
  // that stood in the way or, without one, the path that failed. The checks that follow run only
  // while there is no error, so the first failure is the one reported.
  KvErrorPtr error = copy.isValid()
                         ? cloud_->moveDatabaseFromiCloudURLToLocalDatabseURL(iCloudDatabaseURL_,
                                                                              localNewDatabaseURL_)
                         : (copyLink.isEmpty() ? fileError(iCloudDatabaseURL_.toLocalFile())
                                               : linksError({copyLink}));
  // A copy without its store is no database: it counts as a failure.
  if (!error &&
      !QFileInfo(KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(localNewDatabaseURL_)
                     .toLocalFile())
           .isFile())
    error = skippedLinks_.isEmpty() ? builtError(kvp::tr("_ICLOUD_DB_NOT_FOUND"))
                                    : linksError(skippedLinks_);
  // This device's orders in doubt stay its own: the store replaced (in the backup) waits beside
  // the copy for the next opening.
  if (!error && !backupURLOfOldDatabase_.isEmpty() &&
      !KvCOrdersInDoubt::keepReplacedStore(
          KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(backupURLOfOldDatabase_)
              .toLocalFile(),
          KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(localNewDatabaseURL_)
              .toLocalFile()))
    error = builtError(QStringLiteral("The replaced store could not be kept for its orders"));
  if (!error) {
    // Posted while the run is still going: the new package is in place, but the backups are not
    // pruned yet, and finished() follows one step later.
    kvp::NotificationCenter::defaultCenter().post(
        KvCDatabaseManagerICloud::replaceManagerStatusChangedNotification());
    later(stepMs_, &KvCDatabaseUpdateAndReplaceManager::finishSucessfully);
    return;
  }
  // What was copied so far is removed before the old package returns. Problems met here are
  // attached to the error that caused the rollback.
  KvErrorPtr restore;
  removeFilesImportedFromiCloud(&restore);
  restoreBackupedDatabase(&restore);
  deleteDatabaseIfEmpty(&restore);
  if (restore) error->addSubError(restore);
  finishedWithError(error);
}

// ---- Update.

void KvCDatabaseUpdateAndReplaceManager::updatedLocalDatabaseFilesFromiCloud() {
  const QUrl& url = databaseURLToUpdateOrReplace_;
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  const QString metadata =
      KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(url).toLocalFile();
  const QString key = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  const QString encryptedRates =
      KvCOpenDatabaseManager::databaseEncryptedExchangeRateDBFilePathForDatabaseURL(url);
  const QString rates =
      KvCOpenDatabaseManager::databaseExchangeRateDBURLForDatabaseURL(url).toLocalFile();
  // Both lists hold local paths; moveFilesFromCloudToLocal() maps them to the copy. The plain
  // exchange-rate file is only in the first list: the old one is set aside and none is fetched, so
  // it cannot remain beside the newly fetched encrypted one.
  filesToRemoveOnLocal_ = {store, metadata, key, encryptedRates, rates};
  filesToAddFromiCloud_ = {store, metadata, key, encryptedRates};
  if (isOldVerdani_1_0_x_DatabaseOniCloud()) {
    const QString old =
        KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(url).toLocalFile() +
        QStringLiteral("/data.kvdata.crypt");
    filesToRemoveOnLocal_.append(old);
    filesToAddFromiCloud_.append(old);
  }
  // These files go only into the list to add. They are ones the local folder lacks, so no local
  // resource file is overwritten and none needs a backup.
  for (const QString& folder : {KvCOpenDatabaseManager::kAccountImagesFolderName,
                                KvCOpenDatabaseManager::kContactImagesFolderName,
                                KvCOpenDatabaseManager::kCategoryImagesFolderName,
                                KvCOpenDatabaseManager::kMediaObjectsFolderName})
    addNewiCloudFilesOfFolderTo(folder, &filesToAddFromiCloud_);

  // This device's orders in doubt stay its own: the store replaced waits for the next opening.
  bool kept = false;
  // Must run before backupFiles() takes the store from its place. `kept` records whether this run
  // set a store aside, which the error path needs to know.
  KvErrorPtr error = KvCOrdersInDoubt::keepReplacedStore(store, store, &kept)
                         ? nullptr
                         : builtError(QStringLiteral("The store could not be kept for its orders"));
  // Strictly in this order: nothing is copied over the package until all files to be exchanged
  // have been set aside without an error.
  if (!error) error = backupFiles(filesToRemoveOnLocal_);
  if (!error) error = moveFilesFromCloudToLocal(filesToAddFromiCloud_);
  if (!error) {
    later(stepMs_, &KvCDatabaseUpdateAndReplaceManager::finishSucessfully);
    return;
  }
  // The files set aside come back; files already taken from the copy in their places are
  // replaced by them (those without a backup stay: resource files only the copy has).
  if (KvErrorPtr restore = restoreFiles(filesToRemoveOnLocal_)) error->addSubError(restore);
  // After the rollback the package has its own store again, so the one set aside for the next
  // opening has no purpose. One that this run did not put there is left alone.
  if (kept) KvCOrdersInDoubt::dropKeptStore(store);
  finishedWithError(error);
}

void KvCDatabaseUpdateAndReplaceManager::addNewiCloudFilesOfFolderTo(const QString& folderName,
                                                                     QStringList* paths) {
  if (!paths) return;
  const QString localRoot = databaseURLToUpdateOrReplace_.toLocalFile();
  const QString local =
      KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(databaseURLToUpdateOrReplace_)
          .toLocalFile() +
      QLatin1Char('/') + folderName;
  // The path below the package root lets the same folder be opened in both packages: with root
  // "/d/P", the folder "/d/P/F/images" becomes "F/images". An empty result means there is no such
  // folder to compare.
  const QString relative = relativeBelow(localRoot, local);
  if (relative.isEmpty() || iCloudDatabaseURL_.isEmpty()) return;
  // The copy arrived through the sync client: its folders are listed with no link followed, and
  // a link there or among its files is left out and named to the user.
  QString link;
  const kvp::OpenedFolder cloud =
      kvp::OpenedFolder::openedInside(iCloudDatabaseURL_.toLocalFile(), relative, false, &link);
  // A folder the copy does not have simply adds nothing. Only a link in its place is noted, and
  // once: the same link higher up can block several of the resource folders.
  if (!cloud.isValid()) {
    if (!link.isEmpty() && !skippedLinks_.contains(link)) skippedLinks_.append(link);
    return;
  }
  QStringList links;
  // Returns the regular files and reports links separately, so a link never reaches the list to
  // copy.
  QStringList cloudNames = cloud.fileNames(&links);
  for (const QString& name : std::as_const(links))
    if (!kvp::CloudFolderWatch::isClientFileName(name))
      skippedLinks_.append(QDir::cleanPath(iCloudDatabaseURL_.toLocalFile()) + QLatin1Char('/') +
                           relative + QLatin1Char('/') + name);
  cloudNames.sort();
  QString ignored;
  const kvp::OpenedFolder localFolder =
      kvp::OpenedFolder::openedInside(localRoot, relative, false, &ignored);
  // All entries count here, not just regular files: whatever already bears the name locally keeps
  // its place. A missing local folder gives an empty list, and every file of the copy is then new.
  const QStringList localNames = localFolder.isValid() ? localFolder.entryNames() : QStringList();
  for (const QString& name : std::as_const(cloudNames))
    if (!kvp::CloudFolderWatch::isClientFileName(name) && !localNames.contains(name))
      paths->append(local + QLatin1Char('/') + name);
}

bool KvCDatabaseUpdateAndReplaceManager::isOldVerdani_1_0_x_DatabaseOniCloud() const {
  if (iCloudDatabaseURL_.isEmpty()) return false;
  // The old layout is recognised by two things together: no store, and the encrypted data file
  // present. The local exists() counts a dangling link as a store, so such a copy is not taken for
  // an old one.
  return !exists(KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(iCloudDatabaseURL_)
                     .toLocalFile()) &&
         QFileInfo::exists(
             KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(iCloudDatabaseURL_)
                 .toLocalFile() +
             QStringLiteral("/data.kvdata.crypt"));
}

// Stops at the first failure and leaves the files copied so far in place; putting the old ones
// back is up to the caller.
KvErrorPtr KvCDatabaseUpdateAndReplaceManager::moveFilesFromCloudToLocal(const QStringList& paths) {
  const QString localRoot = databaseURLToUpdateOrReplace_.toLocalFile();
  const QString cloudRoot = iCloudDatabaseURL_.toLocalFile();
  for (const QString& path : paths) {
    const QString relative = relativeBelow(localRoot, path);
    const QString name = QFileInfo(path).fileName();
    // QFileInfo::path() gives "." for a name without a folder, which becomes the empty path, the
    // package root, below. So "a/b.png" is looked up in "a", and a file directly in the package in
    // the root.
    const QString folder = relative.isEmpty() ? QString() : QFileInfo(relative).path();
    const QString inFolder = folder == QLatin1String(".") ? QString() : folder;
    // The store and the external metadata must come: without them the package would be no
    // database.
    const bool required = name == KvCOpenDatabaseManager::kStoreFileName ||
                          name == KvCOpenDatabaseManager::kExternalMetadataFileName;
    // Only regular files of the copy are taken, each folder on the way (the copy itself
    // included) reached with no link followed; a link is named to the user, never followed.
    QString link;
    const kvp::OpenedFolder from =
        relative.isEmpty() ? kvp::OpenedFolder()
                           : kvp::OpenedFolder::openedInside(cloudRoot, inFolder, false, &link);
    const kvp::OpenedFolder::Kind kind =
        from.isValid() ? from.kindOf(name) : kvp::OpenedFolder::Kind::Missing;
    if (kind == kvp::OpenedFolder::Kind::Link)
      link = QDir::cleanPath(cloudRoot) + QLatin1Char('/') + relative;
    // `link` is set either by a link on the way to the folder or by the file itself being one;
    // both are noted once.
    if (!link.isEmpty() && !skippedLinks_.contains(link)) skippedLinks_.append(link);
    // An optional file that is absent or not a regular file is passed over. A required one ends
    // the run, with the link named if one is the cause.
    if (kind != kvp::OpenedFolder::Kind::File) {
      if (required && !link.isEmpty()) return linksError({link});
      if (required) {
        // Set by hand because fileError() builds its message from errno, and no failed system call
        // need have left the right value here.
        errno = ENOENT;
        return fileError(cloudRoot + QLatin1Char('/') + relative);
      }
      continue;
    }
    // Cleared so that an error below does not report a value left over from an earlier file.
    errno = 0;
    // The local package is the program's own: a link in it where a folder belongs is refused.
    QString localLink;
    const kvp::OpenedFolder to =
        kvp::OpenedFolder::openedInside(localRoot, inFolder, true, &localLink);
    if (!to.isValid()) return fileError(localLink.isEmpty() ? QFileInfo(path).path() : localLink);
    // A rename cannot put a file in the place of a folder, so a folder with this name has to go
    // first. An existing file needs no such step, as the rename replaces it.
    if (to.kindOf(name) == kvp::OpenedFolder::Kind::Folder && !to.removeTree(name))
      return fileError(path);
    // Copied into a temporary beside it first and renamed over it: a failed copy leaves no
    // half file in place.
    if (!kvp::OpenedFolder::copyFile(from, name, to, name, true))
      return fileError(cloudRoot + QLatin1Char('/') + relative);
  }
  // Null is success, also when optional files were missing or left out.
  return nullptr;
}

// ---- Cancel.

void KvCDatabaseUpdateAndReplaceManager::cancel() {
  if (ended_) return;
  cancelDownloadStatusTimer();
  if (guiCtrl_) guiCtrl_->hideCancelButton();
  if (mode_ == Update) {
    // Deleting comes before restoring. The store, metadata and key paths are in both lists, so the
    // other order would delete the files just put back. During the download wait both lists are
    // still empty.
    KvErrorPtr e1 = deleteFiles(filesToAddFromiCloud_);
    KvErrorPtr e2 = restoreFiles(filesToRemoveOnLocal_);
    // A failed restore is the main error, with a failed deletion attached to it; if only one of
    // them failed, that one is reported.
    if (e2 && e1) e2->addSubError(e1);
    finishedWithError(e2 ? e2 : e1);
    return;
  }
  KvErrorPtr error;
  removeFilesImportedFromiCloud(&error);
  // If the old package cannot be put back the cancel ends here with the error, and
  // deleteDatabaseIfEmpty() is not called by this path.
  if (!restoreBackupedDatabase(&error)) {
    finishedWithError(error);
    return;
  }
  KvErrorPtr last;
  // Even a clean cancel ends through finishedWithError(): a null error tells the owner that the
  // run is over without success and without anything to report.
  if (deleteDatabaseIfEmpty(&last))
    finishedWithError(nullptr);
  else
    finishedWithError(error ? error : last);
}

// ---- Password of the copy.

void KvCDatabaseUpdateAndReplaceManager::askUserForCloudDBPassword(bool wrongPassword) {
  if (guiCtrl_) guiCtrl_->closeGui();
  QString question = kvp::tr("_ASK_FOR_ICLOUD_DB_PASSWORD");
  if (wrongPassword)
    question = QStringLiteral("%1\n%2").arg(kvp::tr("_DB_WRONG_PASSWORD"), question);
  // With nobody to ask, the question counts as cancelled, so the run rolls back instead of waiting
  // for an answer.
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->askUserAsyncForPasswordSender(question, this);
  else
    userCanceledPasswordDialog();
}

void KvCDatabaseUpdateAndReplaceManager::userEnteredPassword(const QString& password) {
  if (ended_) return;
  // An empty password is not tried at all; the user is asked again at once.
  if (password.isEmpty()) {
    askUserForCloudDBPassword(true);
    return;
  }
  KvErrorPtr error;
  if (tryToDecryptStoreFileFromEncryptedFileWithPassword(password, &error)) {
    // Only a password that has decrypted the store is kept for opening the result.
    passwordForNewDB_ = kvp::SecureBuffer(password);
    finishSucessfully();
  } else {
    askUserForCloudDBPassword(true);
  }
}

void KvCDatabaseUpdateAndReplaceManager::userCanceledPasswordDialog() { cancel(); }

bool KvCDatabaseUpdateAndReplaceManager::tryToDecryptStoreFileFromEncryptedFileWithPassword(
    const QString& password, KvErrorPtr* error) {
  if (guiCtrl_) {
    guiCtrl_->showGui();
    guiCtrl_->showIndeterminateProgress();
    guiCtrl_->showStatusString(kvp::tr("_ICLOUD_HINT_DECRYPT"));
  }
  // A replace has put the copy into a new package, while an update has brought it into the
  // existing one.
  const QUrl package = mode_ == Replace ? localNewDatabaseURL_ : databaseURLToUpdateOrReplace_;
  // Each attempt gets its own folder. The previous one is removed first, since only the latest is
  // remembered and cleaned up by the destructor.
  if (!tempDatabaseURL_.isEmpty())
    kvp::OpenedFolder::removeTreeAtPath(tempDatabaseURL_.toLocalFile());
  tempDatabaseURL_ = KvCOpenDatabaseManager::createTempFolder();
  if (tempDatabaseURL_.isEmpty()) return false;
  const QString encrypted = KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(package).toLocalFile(),
      KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(package).toLocalFile());
  if (!password.isEmpty()) {
    KvCFileEncryptDecrypt decrypt;
    // Only a return of 1 counts as success; the folder then stays, with the decrypted store in it,
    // for as long as the run lives.
    if (decrypt.decryptFileAtPathIntoFolderPathWithPasswordError(
            encrypted, tempDatabaseURL_.toLocalFile(), password, error) == 1)
      return true;
  }
  // Reached with a wrong or empty password. Clearing the URL keeps the rule that after this method
  // a non-empty tempDatabaseURL_ means the decryption succeeded.
  kvp::OpenedFolder::removeTreeAtPath(tempDatabaseURL_.toLocalFile());
  tempDatabaseURL_.clear();
  return false;
}

// ---- Ending.

void KvCDatabaseUpdateAndReplaceManager::finishedWithError(const KvErrorPtr& givenError) {
  if (ended_) return;
  // Set before the window is closed and anyone is told, so that a cancel() or a second ending
  // called from there returns at once.
  ended_ = true;
  cancelDownloadStatusTimer();
  KvErrorPtr error = givenError;
  // A set backup URL means there is an old package to bring back. This also covers errors during
  // the download wait, where only the backup has been made.
  if (mode_ == Replace && !backupURLOfOldDatabase_.isEmpty()) {
    // Every unfinished replace puts the old package back, as a cancel does.
    KvErrorPtr restore;
    removeFilesImportedFromiCloud(&restore);
    if (restoreBackupedDatabase(&restore)) deleteDatabaseIfEmpty(&restore);
    // The given error is null on a cancel; a failed restore then becomes the error itself, so it
    // is not lost.
    if (restore && error)
      error->addSubError(restore);
    else if (restore)
      error = restore;
  }
  if (guiCtrl_) guiCtrl_->closeGui();
  emit finished();
  // The owner is told last, and no member is used afterwards, so it may let go of the run in this
  // call.
  if (cloud_) cloud_->replaceManagerFinishedWithError(this, error);
}

void KvCDatabaseUpdateAndReplaceManager::finishSucessfully() {
  if (ended_) return;
  ended_ = true;
  cancelDownloadStatusTimer();
  // Pruning belongs to this ending only: after an error the backup is what the old state is
  // restored from.
  cleanBackups();
  if (guiCtrl_) guiCtrl_->closeGui();
  // Links that were left out do not make the run fail. The user gets them as a warning, or the log
  // does when there is no main manager to present it.
  if (!skippedLinks_.isEmpty()) {
    const KvErrorPtr warning = linksError(skippedLinks_, true);
    if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
      main->presentError(warning);
    else
      qWarning().noquote() << warning->description();
  }
  emit finished();
  if (cloud_) cloud_->replaceManagerFinishedSucessfully(this);
}
