/*
 * Mirrors the in-memory banking cache of each context in files. Setting a path drops what the
 * context holds of that kind and reads it again from the new place. A save of bank or user
 * parameter data arms a one-shot timer per context, and the timer's end, a path change or the
 * context's removal all lead to the same immediate save; key lists skip the timer. Reading and
 * writing meet in `readFile` and `writeFile`, which apply the context's sealer, so the sealer has
 * to be there before the first path is set.
 */
#include "KvHBCIFileCacheDataController.h"
#include "DataFolder.h"

#include "../parser/KvHBCIBPDObject.h"
#include "../parser/KvHBCIUPDObject.h"
#include "../syntax/KvHBCIKeyObject.h"

#include "../../platform/ForeignFileName.h"
#include "../../platform/KeyedArchiver.h"
#include "../../platform/KeyedUnarchiver.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

namespace {

// Names of the top object in the three kinds of archive. The save and load methods share them, so
// a changed name no longer matches the files already written.
const QString kBpdsKey = QStringLiteral("bpds");
const QString kUpdKey = QStringLiteral("upd");
const QString kKeysKey = QStringLiteral("keysArray");
// The library version whose parameter objects the cache accepts.
const QString kCompatibleVersion = QStringLiteral("1.0.7");

// The plain value and container classes the decoder is told to accept. Each loader adds its own
// object classes, so a new class stored inside a parameter object has to be named here or there.
QStringList plainArchiveClasses() {
  return {QStringLiteral("NSString"),      QStringLiteral("NSMutableString"),
          QStringLiteral("NSNumber"),      QStringLiteral("NSData"),
          QStringLiteral("NSMutableData"), QStringLiteral("NSDate"),
          QStringLiteral("NSArray"),       QStringLiteral("NSMutableArray"),
          QStringLiteral("NSDictionary"),  QStringLiteral("NSMutableDictionary")};
}

void logLine(const QString& text) { qWarning().noquote() << text; }

QString errorText(const kvp::SystemError& error) { return error.localizedDescription(); }

// Makes the folder and each missing parent owner-only: the caches hold account numbers and user
// IDs. True when it was made.
bool makeOwnerOnlyFolder(const QString& folder) {
  // Walks up until something exists and prepends each missing level, so parents come first: with
  // only /a present, /a/b/c gives [/a/b, /a/b/c].
  QStringList missing;
  // `exists` follows links and is false for a dangling one; the link test ends the walk there
  // instead of taking the link for a missing folder.
  for (QString path = QDir::cleanPath(folder);
       !QFileInfo::exists(path) && !QFileInfo(path).isSymLink(); path = QFileInfo(path).path()) {
    missing.prepend(path);
    // The parent of a root is the root itself, so without this stop the walk would not end.
    if (QFileInfo(path).path() == path) break;
  }
  // Only the levels made here are restricted to the owner; a folder that stood before keeps its
  // permissions. A failure returns at once and leaves the levels made so far.
  for (const QString& path : std::as_const(missing))
    if (!kvp::DataFolder::made(path) || !kvp::DataFolder::restrictToOwner(path)) return false;
  return true;
}

// Makes the folder (with parents) or checks it is one; false after logging why not.
bool prepareFolder(const QString& folder, const QString& notAFolderFormat) {
  const QFileInfo info(folder);
  if (!info.exists()) {
    if (!makeOwnerOnlyFolder(folder)) {
      logLine(QStringLiteral("Error: %1").arg(QStringLiteral("Could not create folder ") + folder));
      return false;
    }
    return true;
  }
  if (!info.isDir()) {
    // The format needs a %1, which takes the folder.
    logLine(notAFolderFormat.arg(folder));
    return false;
  }
  return true;
}

// Replaces the file whole; the error text or empty.
QString writeWhole(const QString& path, const QByteArray& data) {
  // Owner-only: a new file replaces whatever stood there, never written through a link.
  if (!kvp::DataFolder::writeFile(path, data)) return qt_error_string(errno);
  return {};
}

// A file that cannot be opened and an empty one both give empty data; the loaders then find no
// entries in it.
QByteArray readWhole(const QString& path) {
  QFile file;
  if (!kvp::openReadOnly(file, path)) return {};
  return file.readAll();
}

}  // namespace

KvHBCIFileCacheDataController::KvHBCIFileCacheDataController(std::chrono::milliseconds saveDelay)
    : saveDelay_(saveDelay) {}

// Defined here because the header only declares QTimer, and deleting the timers needs the whole
// type. Deleting a timer does not fire it, so pending writes have to be flushed before the
// controller goes.
KvHBCIFileCacheDataController::~KvHBCIFileCacheDataController() = default;

bool KvHBCIFileCacheDataController::isUsableFileName(const QString& name) {
  return kvp::ForeignFileName::isAcceptable(name);
}

// --- locations ---

void KvHBCIFileCacheDataController::setBpdSavePathForContextKey(const QString& path,
                                                                const QString& contextKey) {
  // The `contains` test lets the first call for a context through even with an empty path, so the
  // context still gets its entry and is loaded.
  if (contextKey.isEmpty() || (paths_.contains(contextKey) && paths_[contextKey].bpdFile == path))
    return;
  // Has to come before the path changes: the immediate save looks its target up in `paths_`, and
  // the pending data belongs to the old place.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  paths_[contextKey].bpdFile = path;
  loadContext(contextKey);
  // Entries from the old file are dropped before the new one is read, so the two do not mix.
  forgetBPDs(contextKey);
  loadBPDsForContextKey(contextKey);
}

void KvHBCIFileCacheDataController::setUpdsFolderSavePathForContextKey(const QString& path,
                                                                       const QString& contextKey) {
  if (contextKey.isEmpty() || (paths_.contains(contextKey) && paths_[contextKey].updFolder == path))
    return;
  // Flushes bank parameter data too if a write is due; both still go to the paths set so far.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  paths_[contextKey].updFolder = path;
  loadContext(contextKey);
  forgetUPDs(contextKey);
  loadUPDsForContextKey(contextKey);
}

void KvHBCIFileCacheDataController::setPublicKeysFolderSavePathForContextKey(
    const QString& path, const QString& contextKey) {
  if (contextKey.isEmpty() ||
      (paths_.contains(contextKey) && paths_[contextKey].keysFolder == path))
    return;
  // No flush is needed first, since a key list is written when a key is added. Keys already in
  // memory are not carried over to the new folder: they are forgotten, and the folder's own files
  // are read.
  paths_[contextKey].keysFolder = path;
  loadContext(contextKey);
  forgetPublicKeys(contextKey);
  loadPublicKeysForContextKey(contextKey);
}

void KvHBCIFileCacheDataController::setSealerForContextKey(
    std::shared_ptr<const KvHBCICacheFileSealer> sealer, const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  // Counts from the next read or write on; nothing is read again or rewritten here. The entry this
  // may create has empty paths, so a later call with a real path still counts as a change.
  paths_[contextKey].sealer = std::move(sealer);
}

QString KvHBCIFileCacheDataController::writeFile(const QString& contextKey, const QString& path,
                                                 const QByteArray& data) const {
  if (path.isEmpty()) return QStringLiteral("no file name");
  // An unknown context gives a default entry without a sealer, so its data is written as it is.
  const std::shared_ptr<const KvHBCICacheFileSealer> sealer = paths_.value(contextKey).sealer;
  if (!sealer) return writeWhole(path, data);
  const QByteArray sealed = sealer->sealed(data);
  // An empty result counts as a failure: the file is left alone rather than replaced by clear
  // data.
  return sealed.isEmpty() ? QStringLiteral("could not be encrypted") : writeWhole(path, sealed);
}

QByteArray KvHBCIFileCacheDataController::readFile(const QString& contextKey,
                                                   const QString& path) const {
  const QByteArray stored = readWhole(path);
  const std::shared_ptr<const KvHBCICacheFileSealer> sealer = paths_.value(contextKey).sealer;
  // Missing, unreadable or empty files stop here, so the sealer only gets real content.
  if (!sealer || stored.isEmpty()) return stored;
  // Content the sealer cannot open reads as empty, which the loaders treat like a file without
  // entries.
  return sealer->opened(stored).value_or(QByteArray());
}

QString KvHBCIFileCacheDataController::bpdSavePathForContextKey(const QString& contextKey) const {
  // `value` does not create an entry: an unknown context gives an empty path, which the savers and
  // loaders take as "no place set".
  return paths_.value(contextKey).bpdFile;
}

QString KvHBCIFileCacheDataController::updsFolderSavePathForContextKey(
    const QString& contextKey) const {
  return paths_.value(contextKey).updFolder;
}

QString KvHBCIFileCacheDataController::publicKeysFolderSavePathForContextKey(
    const QString& contextKey) const {
  return paths_.value(contextKey).keysFolder;
}

// --- delayed writing ---

void KvHBCIFileCacheDataController::schedule(std::map<QString, std::unique_ptr<QTimer>>& timers,
                                             const QString& contextKey, bool bpds) {
  // Dropping the old timer restarts the delay: with 2 s, changes at 0 s and 1.5 s lead to one
  // write at 3.5 s. The result can be ignored because the new timer covers the older change as
  // well.
  cancel(timers, contextKey);
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(saveDelay_);
  // The key is captured by value, as the caller's reference is gone when the timer fires. `this`
  // stays valid because the controller owns the timer.
  QObject::connect(timer.get(), &QTimer::timeout, [this, contextKey, bpds] {
    if (bpds)
      saveImmediatelyBPDsForContextKey(contextKey);
    else
      saveImmediatelyUPDsForContextKey(contextKey);
  });
  timer->start();
  timers[contextKey] = std::move(timer);
}

bool KvHBCIFileCacheDataController::cancel(std::map<QString, std::unique_ptr<QTimer>>& timers,
                                           const QString& contextKey) {
  const auto it = timers.find(contextKey);
  if (it == timers.end()) return false;
  // A timer that has fired stays in the map but is inactive, so false also means that nothing is
  // left to write.
  const bool pending = it->second->isActive();
  // Never called from a timer's own timeout, so the timer can go at once.
  timers.erase(it);
  return pending;
}

// A call without a context key is ignored altogether; the base class does not see it either.
void KvHBCIFileCacheDataController::saveBPDsForContextKey(
    const std::optional<QString>& contextKey) {
  if (!contextKey) return;
  KvHBCICacheDataController::saveBPDsForContextKey(contextKey);
  schedule(saveBPDTimers_, *contextKey, true);
}

void KvHBCIFileCacheDataController::saveUPDsForContextKey(
    const std::optional<QString>& contextKey) {
  if (!contextKey) return;
  KvHBCICacheDataController::saveUPDsForContextKey(contextKey);
  // Bank and user parameter data have separate timer maps, so a change of one does not put off the
  // write of the other.
  schedule(saveUPDTimers_, *contextKey, false);
}

bool KvHBCIFileCacheDataController::hasPendingBPDSave(const QString& contextKey) const {
  const auto it = saveBPDTimers_.find(contextKey);
  // Finding the timer is not enough, as one that has fired remains in the map until the next
  // schedule or cancel.
  return it != saveBPDTimers_.end() && it->second->isActive();
}

bool KvHBCIFileCacheDataController::hasPendingUPDSave(const QString& contextKey) const {
  const auto it = saveUPDTimers_.find(contextKey);
  return it != saveUPDTimers_.end() && it->second->isActive();
}

void KvHBCIFileCacheDataController::invalidateAllSaveTimerAndSaveForContextKey(
    const QString& contextKey) {
  // Cancelling comes first because its result tells whether a write is due; without one the file
  // is not touched.
  if (cancel(saveBPDTimers_, contextKey)) saveImmediatelyBPDsForContextKey(contextKey);
  if (cancel(saveUPDTimers_, contextKey)) saveImmediatelyUPDsForContextKey(contextKey);
}

void KvHBCIFileCacheDataController::removeCachesForContextKey(const QString& contextKey) {
  // The flush needs the path, the sealer and the loaded context, so it has to run before the next
  // two lines take them away.
  invalidateAllSaveTimerAndSaveForContextKey(contextKey);
  paths_.remove(contextKey);
  // The qualified call matters: this class's own `unloadContext` calls back into this method, and
  // a virtual call would recurse without end.
  KvHBCICacheDataController::unloadContext(contextKey);
}

void KvHBCIFileCacheDataController::unloadContext(const QString& contextKey) {
  removeCachesForContextKey(contextKey);
}

// --- writing ---

void KvHBCIFileCacheDataController::saveImmediatelyBPDsForContextKey(const QString& contextKey) {
  // Keeps a context that is not loaded, and so has nothing to save, from replacing its file with
  // an empty archive.
  if (!isContextLoaded(contextKey)) {
    logLine(QStringLiteral("Error: Could not save BPDs because no BPDs found for contextKey!"));
    return;
  }
  const QString path = bpdSavePathForContextKey(contextKey);
  if (path.isEmpty()) {
    logLine(QStringLiteral("Error: Could not save BPDs because no save path is set!"));
    return;
  }
  if (!prepareFolder(QFileInfo(path).path(),
                     QStringLiteral("Error: Writing BPDs to folder %1 failes, because it is not "
                                    "a folder!")))
    return;
  // The archive holds the whole map, so each save rewrites every bank of the context even if only
  // one changed.
  QVariantMap all;
  const auto bpds = allAvailableBPDsForContextKey(contextKey);
  for (auto it = bpds.constBegin(); it != bpds.constEnd(); ++it)
    all.insert(it.key(), QVariant::fromValue(kvp::ArchivableObject(it.value())));
  kvp::SystemError error;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithObjectForKey(all, kBpdsKey, &error);
  // No archive data means archiving failed; nothing is written then and the earlier file stays.
  const QString failure = data.isEmpty() ? errorText(error) : writeFile(contextKey, path, data);
  if (!failure.isEmpty()) logLine(QStringLiteral("Error writing BPDs: %1").arg(failure));
}

void KvHBCIFileCacheDataController::saveImmediatelyUPDsForContextKey(const QString& contextKey) {
  if (!isContextLoaded(contextKey)) {
    logLine(QStringLiteral("Error: Could not save UPDs because no UPDs found for contextKey!"));
    return;
  }
  const QString folder = updsFolderSavePathForContextKey(contextKey);
  if (folder.isEmpty()) {
    logLine(QStringLiteral("Error: Could not save UPDs because no save path is set!"));
    return;
  }
  if (!prepareFolder(folder, QStringLiteral("Error: Writing UPDs to folder %1 failes, because it "
                                            "is not a folder!")))
    return;
  // Each user gets a file of their own, and an entry that fails is logged without stopping the
  // rest. Files of users no longer in memory are not deleted here.
  const auto upds = allAvailableUPDsForContextKey(contextKey);
  for (auto it = upds.constBegin(); it != upds.constEnd(); ++it) {
    // Checked before the key becomes part of a path, so a key holding a separator, for instance,
    // cannot lead out of the folder.
    if (!isUsableFileName(it.key())) {
      logLine(QStringLiteral("Error writing UPD: the user key is no file name, kept in memory"));
      continue;
    }
    kvp::SystemError error;
    const QByteArray data = kvp::KeyedArchiver::archivedDataWithObjectForKey(
        QVariant::fromValue(kvp::ArchivableObject(it.value())), kUpdKey, &error);
    const QString failure =
        data.isEmpty()
            ? errorText(error)
            : writeFile(contextKey,
                        kvp::ForeignFileName::joined(folder, it.key() + QStringLiteral(".upd")),
                        data);
    if (!failure.isEmpty()) logLine(QStringLiteral("Error writing UPD: %1").arg(failure));
  }
}

void KvHBCIFileCacheDataController::addNewPublicKeyForContextKey(
    const std::shared_ptr<KvHBCIKeyObject>& key, const std::optional<QString>& contextKey) {
  if (!key || !contextKey) return;
  // Must be built like the key under which the base class files the list; otherwise both look-ups
  // come back empty and the new key is not written.
  const QString name = QStringLiteral("%1-%2").arg(key->country_code()).arg(key->bank_id());
  const auto before = allPublicKeysForContextKey(*contextKey).value(name);
  KvHBCICacheDataController::addNewPublicKeyForContextKey(key, contextKey);
  const auto after = allPublicKeysForContextKey(*contextKey).value(name);
  // The lists compare by pointer: a key object that took the place of another counts as a change
  // even with equal content, while an add that left the list alone writes nothing.
  if (after != before)
    savePublicKeysArrayWithFileNameForContextKey(after, name + QStringLiteral(".keys"),
                                                 *contextKey);
}

void KvHBCIFileCacheDataController::savePublicKeysForContextKey(const QString& contextKey) {
  const auto all = allPublicKeysForContextKey(contextKey);
  for (auto it = all.constBegin(); it != all.constEnd(); ++it)
    savePublicKeysArrayWithFileNameForContextKey(it.value(), it.key() + QStringLiteral(".keys"),
                                                 contextKey);
}

void KvHBCIFileCacheDataController::savePublicKeysArrayWithFileNameForContextKey(
    const QList<std::shared_ptr<KvHBCIKeyObject>>& keys, const QString& fileName,
    const QString& contextKey) {
  const QString folder = publicKeysFolderSavePathForContextKey(contextKey);
  // Without a folder the keys simply stay in memory, which is not logged as an error.
  if (fileName.isEmpty() || contextKey.isEmpty() || folder.isEmpty()) return;
  if (!isUsableFileName(fileName)) {
    logLine(
        QStringLiteral("Error writing public keys: the bank key is no file name, kept in "
                       "memory"));
    return;
  }
  const QString path = kvp::ForeignFileName::joined(folder, fileName);
  // An empty list has to remove the file, or the next load would bring the old keys back.
  if (keys.isEmpty()) {
    if (QFileInfo::exists(path) && !kvp::DataFolder::removeFile(path))
      logLine(QStringLiteral("Error: %1").arg(QStringLiteral("Could not remove ") + path));
    return;
  }
  // A failure is only logged here; the write below is still tried and reports its own error.
  if (!QFileInfo::exists(folder) && !makeOwnerOnlyFolder(folder))
    logLine(QStringLiteral("Error: %1").arg(QStringLiteral("Could not create folder ") + folder));
  QVariantList list;
  for (const auto& k : keys) list.append(QVariant::fromValue(kvp::ArchivableObject(k)));
  kvp::SystemError error;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithObjectForKey(list, kKeysKey, &error);
  const QString failure = data.isEmpty() ? errorText(error) : writeFile(contextKey, path, data);
  if (!failure.isEmpty())
    logLine(QStringLiteral("Error writing public keys file \"%1\": %2").arg(path, failure));
}

// --- loading ---

void KvHBCIFileCacheDataController::loadBPDsForContextKey(const QString& contextKey) {
  const QString path = bpdSavePathForContextKey(contextKey);
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  kvp::KeyedUnarchiver reader(readFile(contextKey, path));
  // The class has to be known to the reader before decoding, or it could not build the objects.
  KvHBCIBPDObject::registerArchiveClass(reader);
  // A failed decode gives an invalid variant, whose map is empty, so the loop below does nothing.
  const QVariantMap all =
      reader
          .decodeTopLevelObject(plainArchiveClasses() << QStringLiteral("KvHBCIBPDObject"), nullptr,
                                kBpdsKey)
          .toMap();
  for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
    const auto bpd =
        std::dynamic_pointer_cast<KvHBCIBPDObject>(it.value().value<kvp::ArchivableObject>());
    // Data of another library version or without job parameters is passed over, as if the bank had
    // never sent it. An entry of the wrong type becomes null in the cast and is skipped as well.
    if (bpd && bpd->compatible_kvhbci_version() == kCompatibleVersion &&
        bpd->numOfJobParameters() > 0)
      fileLoadedBPD(contextKey, it.key(), bpd);
  }
}

void KvHBCIFileCacheDataController::loadUPDsForContextKey(const QString& contextKey) {
  const QString folder = updsFolderSavePathForContextKey(contextKey);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
  for (const QFileInfo& entry : entries) {
    // The suffix is compared without regard to case, unlike that of the key files.
    if (entry.suffix().toLower() != QLatin1String("upd")) continue;
    // Each file gets its own reader, so a damaged one costs only its own user.
    kvp::KeyedUnarchiver reader(readFile(contextKey, entry.filePath()));
    KvHBCIUPDObject::registerArchiveClass(reader);
    const auto upd = std::dynamic_pointer_cast<KvHBCIUPDObject>(
        reader
            .decodeTopLevelObject(plainArchiveClasses() + KvHBCIUPDObject::archiveClassNames(),
                                  nullptr, kUpdKey)
            .value<kvp::ArchivableObject>());
    // The complete base name cuts only the last suffix and so gives back the key used for saving:
    // "a.b.upd" becomes "a.b".
    if (upd && upd->compatible_kvhbci_version() == kCompatibleVersion)
      fileLoadedUPD(contextKey, entry.completeBaseName(), upd);
  }
}

void KvHBCIFileCacheDataController::loadPublicKeysForContextKey(const QString& contextKey) {
  const QString folder = publicKeysFolderSavePathForContextKey(contextKey);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
  for (const QFileInfo& entry : entries) {
    if (entry.suffix() != QLatin1String("keys")) continue;
    kvp::KeyedUnarchiver reader(readFile(contextKey, entry.filePath()));
    KvHBCIKeyObject::registerArchiveClass(reader);
    const QVariantList list =
        reader
            .decodeTopLevelObject(plainArchiveClasses() << QStringLiteral("KvHBCIKeyObject"),
                                  nullptr, kKeysKey)
            .toList();
    QList<std::shared_ptr<KvHBCIKeyObject>> keys;
    for (const QVariant& item : list) {
      // An item that is no key object is left out; the other keys of the file are still taken.
      if (auto k = std::dynamic_pointer_cast<KvHBCIKeyObject>(item.value<kvp::ArchivableObject>()))
        keys.append(k);
    }
    // The file name without ".keys" is the "country-bank" key again. The list is handed over even
    // when empty, and no library version is checked here.
    fileLoadedPublicKeys(contextKey, entry.completeBaseName(), keys);
  }
}
