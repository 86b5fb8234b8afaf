/*
 * Manages the file behind an attachment record: its path for previews, its removal with the
 * record, and its renaming when the stored name is too long. The record holds just a file name;
 * the folders come from the open database, so without one these operations do nothing or return
 * empty. Names are checked with KvCDStoredPicture::isSafeFileName before a path is built from
 * them. File and thumbnail are tied by the part of the name before the last dot, which is why a
 * rename that changes this part has to take the thumbnail along.
 */
#include "KvCDMediaObject.h"

#include "KvCDStoredPicture.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "ForeignFileName.h"
#include "ManagedObjectContext.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <cerrno>
#include <cstring>

void KvCDMediaObject::prepareForDeletion() {
  KvCDMediaObjectBase::prepareForDeletion();
  // In other contexts (merge, imports) the files stay.
  if (!databaseContext()) return;
  logDeletionOfKind(EntityName);
  deleteAssociatedFiles();
}

QString KvCDMediaObject::cachedFallbackSVGName() const {
  // The returned copy is made while the lock is held, so a setter on another thread cannot change
  // the string during the copy.
  const QMutexLocker locker(&m_lock);
  return m_fallbackSVGName;
}

void KvCDMediaObject::setCachedFallbackSVGName(const QString& name) {
  const QMutexLocker locker(&m_lock);
  m_fallbackSVGName = name;
}

void KvCDMediaObject::deleteAssociatedFiles() {
  KvCOpenDatabaseManagerInterface* database = openDatabaseManager();
  const QString name = file_name();
  if (!database || name.isEmpty()) return;
  if (!KvCDStoredPicture::isSafeFileName(name)) {
    qWarning().noquote() << QStringLiteral("Refused attachment file name: %1").arg(name);
    return;
  }
  const QString files = database->databaseMediaObjectFilesURL().toLocalFile();
  const QString thumbnails = database->databaseMediaObjectThumbnailFilesURL().toLocalFile();
  if (files.isEmpty() || thumbnails.isEmpty()) return;
  // An undo of the deletion brings the record back, and it needs its bytes then.
  kvp::ManagedObjectContext* context = managedObjectContext();
  // The thumbnail's name replaces what follows the last dot: "a.b.pdf" has the thumbnail
  // "a.b.png".
  database->registerFilesForDeletionOnceFinal(
      {kvp::ForeignFileName::joined(files, name),
       kvp::ForeignFileName::joined(thumbnails,
                                    QFileInfo(name).completeBaseName() + QStringLiteral(".png"))},
      context ? context->undoManager() : nullptr, context);
}

namespace {

// `text` cut at a character's end to at most `bytes` bytes of UTF-8.
QString cutToBytes(QString text, qsizetype bytes) {
  while (text.toUtf8().size() > bytes) {
    text.chop(1);
    // QString counts UTF-16 units, so chopping one may leave half of a surrogate pair; the other
    // half goes too. With a limit of 4 bytes, "pdfä" (5 bytes) becomes "pdf" (3 bytes).
    if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  }
  return text;
}

}  // namespace

bool KvCDMediaObject::leaveRoomInStoredName() {
  const QString name = file_name();
  // The limit is 255 - 13 = 242 and counts UTF-8 bytes, not characters: 130 letters "ä" already
  // take 260.
  if (name.toUtf8().size() <= kLongestStoredName) return false;
  KvCOpenDatabaseManagerInterface* database = openDatabaseManager();
  if (!database || !KvCDStoredPicture::isSafeFileName(name)) return false;
  const kvp::OpenedFolder files =
      kvp::OpenedFolder::atPath(database->databaseMediaObjectFilesURL().toLocalFile());
  if (!files.isValid() || files.kindOf(name) != kvp::OpenedFolder::Kind::File) return false;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString oldKey = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
  const auto named = [&](const QString& key) {
    // The 1 is the dot. A UUID key has 36 bytes, which leaves 242 - 36 - 1 = 205 for the
    // extension.
    const QString kept = cutToBytes(extension, kLongestStoredName - key.toUtf8().size() - 1);
    return kept.isEmpty() ? key : key + QLatin1Char('.') + kept;
  };
  QString key = oldKey;
  // The length test must come first: it keeps named() from being called with a key that leaves a
  // negative limit, on which the loop in cutToBytes would never end. A key of 240 bytes still
  // leaves one byte for the extension, one of 241 leaves none and is replaced.
  if (key.toUtf8().size() + 1 >= kLongestStoredName ||
      files.kindOf(named(key)) != kvp::OpenedFolder::Kind::Missing)
    key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString shorter = named(key);
  if (!kvp::OpenedFolder::renameNoReplace(files, name, files, shorter)) {
    qWarning().noquote() << QStringLiteral("Cannot shorten the attachment's name %1: %2")
                                .arg(name, QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  files.sync();
  // A kept key still matches its thumbnail, so only a fresh UUID needs this step. Its result is
  // not checked: the attachment counts as renamed even when the thumbnail stays behind.
  if (key != oldKey) {
    const kvp::OpenedFolder thumbnails =
        kvp::OpenedFolder::atPath(database->databaseMediaObjectThumbnailFilesURL().toLocalFile());
    if (thumbnails.isValid() &&
        thumbnails.kindOf(oldKey + QStringLiteral(".png")) == kvp::OpenedFolder::Kind::File)
      kvp::OpenedFolder::renameNoReplace(thumbnails, oldKey + QStringLiteral(".png"), thumbnails,
                                         key + QStringLiteral(".png"));
  }
  // The record takes the new name only after the file has it, so a failed rename leaves a name
  // that still matches the file.
  setFile_name(shorter);
  // The old name leaves the queues (and whatever copy of it a cloud folder may hold).
  const QString folder = database->databaseMediaObjectFilesURL().toLocalFile();
  database->registerFileForDeletionAfterSave(kvp::ForeignFileName::joined(folder, name));
  database->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
      kvp::ForeignFileName::joined(folder, shorter), true, QStringLiteral("MediaFiles"));
  return true;
}

// Only builds the path; whether the file exists is not checked.
QUrl KvCDMediaObject::previewItemURL() const {
  const KvCOpenDatabaseManagerInterface* database = openDatabaseManager();
  const QString name = file_name();
  if (!database || !KvCDStoredPicture::isSafeFileName(name)) return {};
  const QString files = database->databaseMediaObjectFilesURL().toLocalFile();
  return files.isEmpty() ? QUrl() : QUrl::fromLocalFile(kvp::ForeignFileName::joined(files, name));
}
