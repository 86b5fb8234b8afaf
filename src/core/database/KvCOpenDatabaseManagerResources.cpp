// Resource files, their encrypted mirror and the garbage collector of KvCOpenDatabaseManager.
#include "KvCAccountsManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCContactManagerInterface.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCResourceFilesSliceCollector.h"

#include "Localization.h"
#include "ManagedObject.h"
#include "UserDefaults.h"
#include "DataFolder.h"
#include "OpenedFolder.h"
#include "UndoManager.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

// Queues the resource files of a database package for encryption or deletion after a save, keeps
// their encrypted copies in step, and schedules the search for files no longer needed.
// Registrations fill m_filesToUpdateArray and m_filesToDeleteArray under m_lock; after a save a
// worker thread takes the update queue first, then the deletion queue, and works on them without
// the lock. Files whose deletion can still be undone wait in m_keptForUndo, outside the lock, and
// move on once the undo step is gone. The collector's timer stays stopped while deletions are
// queued.
const QString KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey = QStringLiteral("rgc_date");

namespace {

constexpr qint64 kGarbageCollectorQuietSeconds = 43200;  // 12 h
// Checked between collectors, not inside them: a slice that has started runs to its end even if it
// passes this limit.
constexpr qint64 kGarbageCollectorBudgetMs = 200;

// The files of a package folder, links left out: a link among them is no file of the package,
// and what it points to is never encrypted or decrypted into it.
QStringList folderEntries(const QString& folder, bool* ok = nullptr) {
  // entryList() is empty for a missing folder as for an empty one, so ok is the way to tell them
  // apart. The names come back without their folder.
  const QDir dir(folder);
  if (ok) *ok = dir.exists();
  return dir.entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

}  // namespace

// Merges with an entry already queued for the same path, so a path is queued once. For example,
// (true, "K") followed by (false, "") leaves (true, "K"): a mere change mark does not cancel a
// pending encryption. A newer key that is not empty replaces the older one.
void KvCOpenDatabaseManager::registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
    const QString& filePath, bool encryptAgain, const QString& passwordKey) {
  if (filePath.isEmpty()) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_filesToUpdateArray) m_filesToUpdateArray = QList<FileToUpdate>();
  FileToUpdate entry{filePath, encryptAgain, passwordKey};
  for (qsizetype i = 0; i < m_filesToUpdateArray->size(); ++i) {
    const FileToUpdate& old = m_filesToUpdateArray->at(i);
    if (old.filePath != filePath) continue;
    // An exact repeat changes nothing and keeps its place in the queue.
    if (old.encryptionUpdate == encryptAgain && old.passwordKey == passwordKey) return;
    // The flags differ, so one of the two is true, and the merged entry has to encrypt.
    if (old.encryptionUpdate != encryptAgain) entry.encryptionUpdate = true;
    if (entry.passwordKey.isEmpty()) entry.passwordKey = old.passwordKey;
    // The reference old is invalid from here on. Whatever the merged entry takes from it must be
    // read before, and the loop must end right after.
    m_filesToUpdateArray->removeAt(i);
    break;
  }
  m_filesToUpdateArray->append(entry);
}

// The password is looked up when the returned function is called, not when it is made. The
// function may outlive the manager: the QPointer is null by then and the answer is an empty
// string, the same as for a database without password protection.
std::function<QString()> KvCOpenDatabaseManager::bankingFilePassword() const {
  const QPointer<const KvCOpenDatabaseManager> database(this);
  return [database]() -> QString {
    if (!database || !database->isPasswordProtected()) return QString();
    return database->passwordForResourceType(kHBCIFolderName);
  };
}

// Also drops a pending update of the same file, since the update queue is worked off before the
// deletion queue and would otherwise encrypt a file that is about to go.
void KvCOpenDatabaseManager::registerFileForDeletionAfterSave(const QString& filePath) {
  if (filePath.isEmpty()) return;
  resetGarbageCollectorCaches();
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_filesToDeleteArray) m_filesToDeleteArray = QStringList();
    m_filesToDeleteArray->append(filePath);
    if (m_filesToUpdateArray) {
      m_filesToUpdateArray->removeIf(
          [&](const FileToUpdate& entry) { return entry.filePath == filePath; });
      // An unset optional is how updateFilesToUpdateWithCloudSync sees at once that nothing waits.
      if (m_filesToUpdateArray->isEmpty()) m_filesToUpdateArray.reset();
    }
  }
  // While the path is still queued when this request arrives, it merely stops the timer. The
  // collector is scheduled by the same call in deleteFilesToDeleteWithCloudSync, once the queue
  // has been taken.
  restartResourceFileGarbageCollectorIn(30);
}

// Holds the files back until the deletion can no longer be undone;
// releaseKeptFilesNoLongerUndoable later decides from step and undone what becomes of them.
void KvCOpenDatabaseManager::registerFilesForDeletionOnceFinal(const QStringList& filePaths,
                                                               kvp::UndoManager* undoManager,
                                                               const void* undoTarget) {
  if (filePaths.isEmpty()) return;
  // Without an undo step to wait for, or away from this object's thread, where m_keptForUndo must
  // not be touched, the files go straight into the deletion queue.
  if (!undoManager || !undoManager->isUndoRegistrationEnabled() ||
      QThread::currentThread() != thread()) {
    for (const QString& path : filePaths) registerFileForDeletionAfterSave(path);
    return;
  }
  // A token for the life of the undo step. After this method returns the registered function is
  // its sole owner, so the token expires when the undo manager drops the step. The flag undone
  // tells that case from a step that was carried out.
  auto step = std::make_shared<const int>(0);
  auto undone = std::make_shared<bool>(false);
  // Filed with the deletion's own changes: undone with them, dropped with them.
  undoManager->registerUndo(undoTarget, [step, undone] { *undone = true; });
  m_keptForUndo.push_back(KeptForUndo{filePaths, step, undone});
}

// Covers the opposite case to registerFilesOfNewRecord's sibling for deletions: here the undo
// makes the files superfluous and the redo needs them again. Insert, undo, redo, undo files a
// fresh token at each undo; if the redo is dropped instead, its token expires and the files can be
// removed.
void KvCOpenDatabaseManager::registerFilesOfNewRecord(const QStringList& filePaths,
                                                      const kvp::ManagedObject* record,
                                                      kvp::UndoManager* undoManager,
                                                      const void* undoTarget) {
  if (filePaths.isEmpty() || !undoManager || !undoManager->isUndoRegistrationEnabled() ||
      QThread::currentThread() != thread())
    return;
  // Filed with the insertion: its undo keeps the files for as long as the redo that brings the
  // record back is there; that redo files the same undo again.
  const QPointer<KvCOpenDatabaseManager> database(this);
  // The function is shared because undo and redo hand it to each other. It refers to itself
  // weakly: a strong reference would form a cycle and keep it alive after both steps were dropped.
  auto insertionUndone = std::make_shared<std::function<void()>>();
  // The record stays alive while an undo or redo step refers to it (the context's own steps do).
  *insertionUndone = [database, filePaths, record, undoManager, undoTarget,
                      self = std::weak_ptr<std::function<void()>>(insertionUndone)] {
    // The strong reference goes into the redo step below, so the function survives until that step
    // has filed it as an undo again.
    const std::shared_ptr<std::function<void()>> again = self.lock();
    if (!database || !again) return;
    // Made anew at each undo, as the token and flag of an earlier round are already used up.
    auto step = std::make_shared<const int>(0);
    auto redone = std::make_shared<bool>(false);
    undoManager->registerUndo(undoTarget, [step, redone, again, undoManager, undoTarget] {
      *redone = true;
      // The record is back after the redo, so its insertion needs an undo step that can hold the
      // files again.
      undoManager->registerUndo(undoTarget, [again] { (*again)(); });
    });
    // Never saved: no stored record refers to the files, which need not wait for a save.
    database->m_keptForUndo.push_back(
        KeptForUndo{filePaths, step, redone, record && record->objectID().isTemporaryID()});
  };
  undoManager->registerUndo(undoTarget, [insertionUndone] { (*insertionUndone)(); });
}

// With closing set, steps that are still alive count as final too, because nobody will be able to
// undo them afterwards. The calls inside the predicate must not change m_keptForUndo, which
// erase_if is rearranging.
void KvCOpenDatabaseManager::releaseKeptFilesNoLongerUndoable(bool closing) {
  std::erase_if(m_keptForUndo, [this, closing](const KeptForUndo& kept) {
    // Must come before the expiry test: a step that was carried out may have been released as
    // well, and its files belong to a record that is back.
    if (*kept.undone) return true;
    if (!closing && !kept.step.expired()) return false;
    // Files of a record that was never stored are removed at once and without the cloud; the
    // others go through the deletion queue.
    if (kept.neverSaved)
      removeResourceFiles(kept.filePaths, false);
    else
      for (const QString& path : kept.filePaths) registerFileForDeletionAfterSave(path);
    return true;
  });
}

// Compares reference keys rather than plain names, and without regard to case. Entries that were
// undone or whose step has expired no longer hold a file.
bool KvCOpenDatabaseManager::isFileKeptForUndo(const QString& fileName) const {
  const auto key = &KvCResourceFilesSliceCollector::referenceKeyForFileName;
  const QString wanted = key(fileName);
  // An empty key could otherwise match a kept file whose own key is empty.
  if (wanted.isEmpty()) return false;
  for (const KeptForUndo& kept : m_keptForUndo) {
    if (*kept.undone || kept.step.expired()) continue;
    for (const QString& path : kept.filePaths)
      if (key(QFileInfo(path).fileName()).compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Returns a copy taken under the lock, so the caller can go through it while other threads
// register files. An unset queue reads as an empty list.
QList<KvCOpenDatabaseManager::FileToUpdate> KvCOpenDatabaseManager::filesToUpdate() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_filesToUpdateArray.value_or(QList<FileToUpdate>());
}

QStringList KvCOpenDatabaseManager::filesToDelete() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_filesToDeleteArray.value_or(QStringList());
}

// Writes the encrypted copies of the queued files and, with sync, hands the copies to the cloud.
// The lock is held just while the queue is taken, so registering a file does not wait for slow
// encryption.
void KvCOpenDatabaseManager::updateFilesToUpdateWithCloudSync(bool sync) {
  QList<FileToUpdate> entries;
  {
    // Take the queue; registrations made meanwhile wait for the next save.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_filesToUpdateArray) return;
    entries = *m_filesToUpdateArray;
    m_filesToUpdateArray.reset();
  }
  if (entries.isEmpty()) return;
  QList<QUrl> uploads;
  KvErrorPtr errors;
  QList<FileToUpdate> notEncrypted;
  const KvCFileEncryptDecrypt encryptor;
  for (const FileToUpdate& entry : entries) {
    const bool needsEncrypting = entry.encryptionUpdate && !entry.passwordKey.isEmpty();
    // With nothing to encrypt and no cloud, a change mark has no effect and is dropped.
    if (!needsEncrypting && !sync) continue;
    const QString copy = encryptedFilePathFor(entry.filePath);
    if (copy.isEmpty()) continue;
    if (sync) uploads.append(QUrl::fromLocalFile(copy));
    if (!needsEncrypting) continue;
    const QString password = passwordForResourceType(entry.passwordKey);
    if (password.isEmpty()) continue;
    const QString folder = QFileInfo(copy).absolutePath();
    if (!KvCDatabasePackageFiles::makeFolderIn(ownURL().toLocalFile(), folder, &errors)) continue;
    // Kept apart from errors so that the message below can quote the reason for this one file.
    KvErrorPtr reason;
    if (encryptor.encryptFileAtPathIntoFolderPathWithPasswordError(entry.filePath, folder, password,
                                                                   &reason)) {
      KvCDatabasePackageFiles::restrictToOwner(copy);
      // A copy that was written can still come with a reason, which is reported without queueing
      // the file again.
      KvError::chainError(&errors, reason);
    } else if (QFileInfo::exists(entry.filePath)) {
      // Without its encrypted copy the file is missing from the cloud copy and from merges: the
      // save failed and says for which file and why, and the next save tries again.
      KvError::chainError(
          &errors, KvError::errorWithTitleDescription(
                       kvp::tr("_ERROR"),
                       kvp::tr("_ENCRYPTED_COPY_NOT_WRITTEN")
                           .arg(QFileInfo(copy).fileName(),
                                reason ? reason->error_description() : kvp::tr("_UNKNOWN_ERROR"))));
      // Collected here and queued after the loop. A source file that has vanished does not get
      // here, since there is nothing left to encrypt.
      notEncrypted.append(entry);
    }
  }
  // Goes through the normal registration, so it merges with whatever was registered for the same
  // path while this ran.
  for (const FileToUpdate& entry : std::as_const(notEncrypted))
    registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(entry.filePath, true,
                                                                     entry.passwordKey);
  if (sync && !uploads.isEmpty())
    if (KvCDatabaseManagerInterface* manager = databaseManagerService())
      KvError::chainError(&errors, manager->updateFilesToiCloudForDatabase(uploads, ownURL()));
  if (errors) presentErrorOnMainThread(errors);
}

// Stays out while a save is running, because that save releases the kept files itself.
void KvCOpenDatabaseManager::removeFilesNoLongerUndoable() {
  if (!m_managedObjectContext || m_isCurrentlySaving) return;
  // Has to come first, as it may be what fills the deletion queue tested below.
  releaseKeptFilesNoLongerUndoable();
  // With nothing left to save the store already says what a save would: the records are gone
  // (or never reached it), so their files need not wait for a save that may never come.
  if (!filesToDelete().isEmpty() && !m_managedObjectContext->hasChanges())
    deleteFilesToDeleteWithCloudSync(false);
}

// The restart follows the removal on purpose: a queue that still holds files would keep the
// collector's timer from starting.
void KvCOpenDatabaseManager::deleteFilesToDeleteWithCloudSync(bool sync) {
  removeFilesToDelete(sync);
  restartResourceFileGarbageCollectorIn(30);
}

void KvCOpenDatabaseManager::removeFilesToDelete(bool sync) {
  QStringList files;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_filesToDeleteArray) return;
    // Copied and cleared under one lock, so a file registered from now on waits for the next run
    // instead of being lost.
    files = *m_filesToDeleteArray;
    m_filesToDeleteArray.reset();
  }
  removeResourceFiles(files, sync);
}

// Removes each file together with its encrypted copy. A failed removal is logged and the rest
// still go; the copy is also listed for removal from the cloud when its local removal failed.
void KvCOpenDatabaseManager::removeResourceFiles(const QStringList& files, bool sync) {
  QList<QUrl> removals;
  const QString package = ownURL().toLocalFile();
  for (const QString& file : files) {
    if (!KvCDatabasePackageFiles::removeFileIn(package, file))
      qWarning().noquote() << "Warning: could not delete" << file;
    const QString copy = encryptedFilePathFor(file);
    if (copy.isEmpty()) continue;
    if (!KvCDatabasePackageFiles::removeFileIn(package, copy))
      qWarning().noquote() << "Warning: could not delete" << copy;
    if (sync) removals.append(QUrl::fromLocalFile(copy));
  }
  if (sync && !removals.isEmpty())
    if (KvCDatabaseManagerInterface* manager = databaseManagerService())
      if (KvErrorPtr error = manager->removeFilesFromiCloudForDatabase(removals, ownURL()))
        presentErrorOnMainThread(error);
}

// Queues the files without encryption and without a key, which means upload only: the next run
// without cloud sync drops them. A file already waiting to be encrypted keeps its flag and key
// through the merge.
void KvCOpenDatabaseManager::markFolderAsChanged(const QString& folderName) {
  const QString folder = QDir(ownURL().toLocalFile()).filePath(folderName);
  for (const QString& name : folderEntries(folder))
    registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(QDir(folder).filePath(name),
                                                                     false, QString());
}

void KvCOpenDatabaseManager::markAllEncryptedAccountImagesAsChanged() {
  markFolderAsChanged(kAccountImagesFolderName);
}
void KvCOpenDatabaseManager::markAllEncryptedContactImagesAsChanged() {
  markFolderAsChanged(kContactImagesFolderName);
}
void KvCOpenDatabaseManager::markAllEncryptedCategoryImagesAsChanged() {
  markFolderAsChanged(kCategoryImagesFolderName);
}
void KvCOpenDatabaseManager::markAllEncryptedMediaObjectsAsChanged() {
  markFolderAsChanged(kMediaObjectsFolderName);
}
void KvCOpenDatabaseManager::markAllEncryptedRessourcesAsChanged() {
  markAllEncryptedAccountImagesAsChanged();
  markAllEncryptedContactImagesAsChanged();
  markAllEncryptedCategoryImagesAsChanged();
  markAllEncryptedMediaObjectsAsChanged();
}

// Takes the package from the folder's parent instead of from ownURL(), so it also works on a
// package other than the open one. The copies go into a folder of the same name below the
// encrypted files folder.
KvErrorPtr KvCOpenDatabaseManager::encryptWholeFolder(const QString& folder,
                                                      const QString& password,
                                                      const QString& failureDescription) {
  const QString packagePath = QFileInfo(folder).absolutePath();
  const QString encryptedFolder =
      QDir(databaseEncryptedFilesURLForDatabaseURL(QUrl::fromLocalFile(packagePath)).toLocalFile())
          .filePath(QFileInfo(folder).fileName());
  // A folder that cannot be opened below the package counts as nothing to encrypt, not as an
  // error.
  if (!kvp::DataFolder::openedBelow(packagePath, folder).isValid()) return nullptr;
  KvErrorPtr result;
  if (!KvCDatabasePackageFiles::makeFolderIn(packagePath, encryptedFolder, &result)) {
    // Makes sure a failure is not mistaken for success, since a null result means that nothing
    // went wrong.
    if (!result) result = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), failureDescription);
    return result;
  }
  const QStringList entries = folderEntries(folder);
  if (entries.isEmpty() || password.isEmpty()) return result;
  const KvCFileEncryptDecrypt encryptor;
  // A file that fails does not stop the ones after it.
  for (const QString& name : entries) {
    if (encryptor.encryptFileAtPathIntoFolderPathWithPasswordError(
            QDir(folder).filePath(name), encryptedFolder, password, &result))
      KvCDatabasePackageFiles::restrictToOwner(
          KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(name, encryptedFolder));
  }
  return result;
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllContactImages() {
  return encryptWholeFolder(databaseContactImagesURL().toLocalFile(),
                            passwordForResourceType(kContactImagesFolderName),
                            QStringLiteral("can't create encrypted contact images folder"));
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllCategoryImages() {
  return encryptWholeFolder(databaseCategoryImagesURL().toLocalFile(),
                            passwordForResourceType(kCategoryImagesFolderName),
                            QStringLiteral("can't create encrypted category images folder"));
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllAccountImages() {
  return encryptAllAccountImagesForDatabaseURLWithAccountImagesPassword(
      ownURL(), passwordForResourceType(kAccountImagesFolderName));
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllMediaObjectFiles() {
  // The resource type must stay the one used in decryptAllMissingMediaObjectFiles, or the copies
  // would be written with another password than the one used to read them.
  return encryptAllMediaObjectFilesForDatabaseURLWithMediaObjectsPassword(
      ownURL(), passwordForResourceType(QStringLiteral("MediaFiles")));
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllAccountImagesForDatabaseURLWithAccountImagesPassword(
    const QUrl& url, const QString& password) {
  const QString title = QStringLiteral("Encrypt all account images failed!");
  if (url.isEmpty())
    return KvError::errorWithTitleDescription(title, QStringLiteral("missing database URL"));
  // Tested here because encryptWholeFolder returns without an error of its own when the password
  // is empty.
  if (password.isEmpty())
    return KvError::errorWithTitleDescription(title, QStringLiteral("missing password"));
  return encryptWholeFolder(databaseAccountImagesURLForDatabaseURL(url).toLocalFile(), password,
                            QStringLiteral("can't create encrypted account images folder"));
}

KvErrorPtr KvCOpenDatabaseManager::encryptAllMediaObjectFilesForDatabaseURLWithMediaObjectsPassword(
    const QUrl& url, const QString& password) {
  const QString title = QStringLiteral("Encrypt all media files failed!");
  if (url.isEmpty())
    return KvError::errorWithTitleDescription(title, QStringLiteral("missing database URL"));
  if (password.isEmpty())
    return KvError::errorWithTitleDescription(title, QStringLiteral("missing password"));
  return encryptWholeFolder(databaseMediaObjectFilesURLForDatabaseURL(url).toLocalFile(), password,
                            QStringLiteral("can't create encrypted media objects folder"));
}

void KvCOpenDatabaseManager::encryptAllResourceFiles() {
  encryptAllAccountImages();
  encryptAllContactImages();
  encryptAllCategoryImages();
  encryptAllMediaObjectFiles();
}

// Restores clear files from their encrypted copies where the clear file is absent. A file that is
// present is left alone, even if its copy differs.
void KvCOpenDatabaseManager::decryptMissingFilesOfFolder(const QString& folderName,
                                                         const QString& resourceType) {
  const QString clear = QDir(ownURL().toLocalFile()).filePath(folderName);
  const QString encrypted = QDir(databaseEncryptedFilesURL().toLocalFile()).filePath(folderName);
  const QString package = ownURL().toLocalFile();
  if (!kvp::DataFolder::openedBelow(package, encrypted).isValid()) return;
  bool encryptedOk = false;
  const QStringList copies = folderEntries(encrypted, &encryptedOk);
  // Created before it is listed, so that a package without the clear folder can be filled from the
  // copies.
  if (!KvCDatabasePackageFiles::makeFolderIn(package, clear, nullptr)) return;
  bool clearOk = false;
  const QStringList present = folderEntries(clear, &clearOk);
  const QString password = passwordForResourceType(resourceType);
  if (password.isEmpty() || !encryptedOk || !clearOk) return;
  const KvCFileEncryptDecrypt decryptor;
  for (const QString& copy : copies) {
    // Takes off the last suffix: "a.png.crypt" becomes "a.png". For ".crypt" the base name is
    // empty, so the name stays whole; a name without a dot also stays whole, as left(-1) returns
    // the entire string.
    const QString clearName = QFileInfo(copy).completeBaseName().isEmpty()
                                  ? copy
                                  : copy.left(copy.lastIndexOf(QLatin1Char('.')));
    if (present.contains(clearName)) continue;
    if (decryptor.decryptFileAtPathIntoFolderPathWithPasswordError(QDir(encrypted).filePath(copy),
                                                                   clear, password) == 1)
      KvCDatabasePackageFiles::restrictToOwner(QDir(clear).filePath(clearName));
  }
}

void KvCOpenDatabaseManager::decryptAllMissingAccountImages() {
  decryptMissingFilesOfFolder(kAccountImagesFolderName, QStringLiteral("AccountImages"));
}
void KvCOpenDatabaseManager::decryptAllMissingContactImages() {
  decryptMissingFilesOfFolder(kContactImagesFolderName, QStringLiteral("ContactImages"));
}
void KvCOpenDatabaseManager::decryptAllMissingCategoryImages() {
  decryptMissingFilesOfFolder(kCategoryImagesFolderName, QStringLiteral("CategoryImages"));
}
void KvCOpenDatabaseManager::decryptAllMissingMediaObjectFiles() {
  decryptMissingFilesOfFolder(kMediaObjectsFolderName, QStringLiteral("MediaFiles"));
}
void KvCOpenDatabaseManager::decryptAllMissingFiles() {
  decryptAllMissingContactImages();
  decryptAllMissingAccountImages();
  decryptAllMissingCategoryImages();
  decryptAllMissingMediaObjectFiles();
}

bool KvCOpenDatabaseManager::deleteAllEncryptedFilesInEncryptedFolder() {
  QDir encrypted(databaseEncryptedFilesURL().toLocalFile());
  // A missing folder gives false just like a failed removal, but only the failure is logged.
  if (!encrypted.exists()) return false;
  // A link in its place goes itself: what it points to is not the package's.
  const bool removed = kvp::OpenedFolder::removeTreeAtPath(encrypted.path());
  if (!removed) qWarning().noquote() << "Error removing encrypted folder:" << encrypted.path();
  return removed;
}

// ---- Garbage collector.

void KvCOpenDatabaseManager::restartResourceFileGarbageCollectorIn(double seconds) {
  // The worker thread calls this too, and a QTimer may be started and stopped only in its own
  // thread. Because the call is queued, the state of the deletion queue is judged when it arrives.
  QMetaObject::invokeMethod(
      this, [this, seconds] { mainThreadRestartResourceFileGarbageCollectorIn(seconds); },
      Qt::QueuedConnection);
}

// Stops the running timer in any case and starts it again only if no deletions wait, seconds is
// positive and the last complete run is long enough ago.
void KvCOpenDatabaseManager::mainThreadRestartResourceFileGarbageCollectorIn(double seconds) {
  invalidateResourceGarbageCollector();
  if (!filesToDelete().isEmpty() || seconds <= 0) return;
  // The key names no database, so a complete run for one database quiets the collector for the
  // others that share these defaults.
  const QDateTime last = kvp::UserDefaults::standardUserDefaults()
                             .objectForKey(kResourceGarbageCollectorDateKey)
                             .toDateTime();
  // After a complete run at 08:00 nothing starts up to and including 20:00. Without a stored date
  // the collector may start; a date in the future gives a negative difference and keeps it quiet.
  if (last.isValid() &&
      last.secsTo(QDateTime::currentDateTimeUtc()) <= kGarbageCollectorQuietSeconds)
    return;
  m_resourcesGarbageCollectorTimer->start(int(seconds * 1000));
}

void KvCOpenDatabaseManager::invalidateResourceGarbageCollector() {
  if (m_resourcesGarbageCollectorTimer) m_resourcesGarbageCollectorTimer->stop();
}

bool KvCOpenDatabaseManager::isResourceGarbageCollectorScheduled() const {
  return m_resourcesGarbageCollectorTimer && m_resourcesGarbageCollectorTimer->isActive();
}

int KvCOpenDatabaseManager::resourceGarbageCollectorRemainingTime() const {
  return isResourceGarbageCollectorScheduled() ? m_resourcesGarbageCollectorTimer->remainingTime()
                                               : -1;
}

// Runs the collectors in a fixed order until one reports unfinished work or the time is used up.
// An absent accounts or contact manager counts as finished.
void KvCOpenDatabaseManager::runResourceFilesGarbageCollector() {
  invalidateResourceGarbageCollector();
  QElapsedTimer clock;
  clock.start();
  using Collector = std::function<bool()>;
  const Collector collectors[] = {
      [this] {
        return !accountsManager() || accountsManager()->mediaObjectsGarbageCollectorSlice();
      },
      [this] {
        return !contactManager() || contactManager()->contactImagesGarbageCollectorSlice();
      },
      [this] { return categoryManager()->categoryImagesGarbageCollectorSlice(); },
      [this] {
        return !accountsManager() || accountsManager()->accountImagesGarbageCollectorSlice();
      },
  };
  bool complete = true;
  for (const Collector& collector : collectors) {
    // If the first collector finishes after 150 ms and the second after another 120 ms, 270 ms
    // have passed: the third is not started and the run counts as incomplete.
    if (clock.elapsed() >= kGarbageCollectorBudgetMs || !collector()) {
      complete = false;
      break;
    }
  }
  if (complete) {
    // Stored for a complete run only. After an incomplete one it would hold back the continuation
    // for twelve hours.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QDateTime::currentDateTimeUtc(),
                                                              kResourceGarbageCollectorDateKey);
    resetGarbageCollectorCaches();
  } else {
    // The caches are left as they are here, so the next run, five seconds later, can build on
    // them.
    mainThreadRestartResourceFileGarbageCollectorIn(5);
  }
}

void KvCOpenDatabaseManager::resetGarbageCollectorCaches() {
  // The managers' caches belong to this object's thread; a call from another thread leaves them
  // untouched.
  if (QThread::currentThread() != thread()) return;
  if (m_accountsManager) m_accountsManager->resetGarbageCollectorCaches();
  if (m_categoryManager) m_categoryManager->resetGarbageCollectorCaches();
  if (m_contactManager) m_contactManager->resetGarbageCollectorCaches();
}
