/*
 * Keeps an owner's picture as a PNG file in a database folder, with the file's name in the owner's
 * "image_name" and the loaded picture cached here. Reading tries the cache, then the file, then
 * its encrypted copy, which is decrypted into the folder first. Setting a picture gives up the old
 * file, writes a new one under a fresh name and queues it for encryption. The folder, the resource
 * type and the handling of names with "#" are set per instance, so the same code serves different
 * kinds of owners.
 */
#include "KvCDStoredPicture.h"
#include "DataFolder.h"

#include "KvCDEntityObject.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "KvCFileEncryptDecrypt.h"
#include "KvCImageHelper.h"

#include "ForeignFileName.h"
#include "ManagedObjectContext.h"
#include "SystemError.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>

namespace {

const QString& imageNameKey() {
  static const QString key = QStringLiteral("image_name");
  return key;
}

}  // namespace

bool KvCDStoredPicture::isSafeFileName(const QString& name) {
  // Stricter than the general check: ".." is refused anywhere in the name, so "a..png" fails too.
  return kvp::ForeignFileName::isAcceptable(name) && !name.contains(QLatin1String(".."));
}

QString KvCDStoredPicture::folderPath(const KvCDEntityObject& owner) const {
  const KvCOpenDatabaseManagerInterface* database = owner.openDatabaseManager();
  // The folder is a pointer to a member function of the database manager, called here on the open
  // database.
  return database ? (database->*m_folder)().toLocalFile() : QString();
}

QImage KvCDStoredPicture::image(const KvCDEntityObject& owner) {
  if (!m_cached.isNull()) return m_cached;
  const QString name = owner.stringValue(imageNameKey());
  // With m_symbols set, a name starting with "#" stands for no file, so there is nothing to load.
  if (name.isEmpty() || (m_symbols && name.startsWith(QLatin1Char('#')))) return {};
  KvCOpenDatabaseManagerInterface* database = owner.openDatabaseManager();
  const QString folder = folderPath(owner);
  if (!database || folder.isEmpty()) return {};
  if (!isSafeFileName(name)) {
    qWarning().noquote() << QStringLiteral("Refused picture name: %1").arg(name);
    return {};
  }
  const QString path = kvp::ForeignFileName::joined(folder, name);
  // Read and written through the folder layer: a link at the picture's place is neither read
  // nor written through; the picture decrypted from its copy replaces it.
  const auto read = [&path] {
    QByteArray bytes;
    return kvp::DataFolder::readFile(path, &bytes) ? QImage::fromData(bytes) : QImage();
  };
  QImage loaded = read();
  // True for a missing file and also for one whose bytes are no readable picture; both fall back
  // to the encrypted copy.
  if (loaded.isNull()) {
    const QString encrypted = database->encryptedFilePathFor(path);
    if (!encrypted.isEmpty() &&
        kvp::DataFolder::kindOf(encrypted) == kvp::OpenedFolder::Kind::File) {
      const QString password = database->passwordForResourceType(m_resourceType);
      if (!password.isEmpty() && kvp::DataFolder::made(folder)) {
        const KvCFileEncryptDecrypt crypt;
        // The decrypted file is expected in the folder under the picture's own name, so the second
        // read uses the same path.
        if (crypt.decryptFileAtPathIntoFolderPathWithPasswordError(encrypted, folder, password) ==
            KvCFileEncryptDecrypt::Written)
          loaded = read();
      }
    }
  }
  // A null result is not remembered as a failure: the next call tries the files again.
  m_cached = loaded;
  return loaded;
}

void KvCDStoredPicture::setImage(KvCDEntityObject& owner, const QImage& image) {
  // Handing back the picture that image() returned changes nothing. The null test is needed
  // because null images share one cache key: without it, clearing a picture that was never loaded
  // would look like no change and keep the file.
  if (!image.isNull() && image.cacheKey() == m_cached.cacheKey()) return;
  // The new picture is not cached, so the next image() loads the scaled version from the file.
  m_cached = QImage();
  KvCOpenDatabaseManagerInterface* database = owner.openDatabaseManager();
  if (!database) return;
  if (!owner.stringValue(imageNameKey()).isEmpty()) deleteImageFile(owner);
  // A fresh name each time keeps the new file apart from the old one, which is queued for deletion
  // under its own name.
  const QString name = KvCDEntityObject::newGloballyUniqueString() + QStringLiteral(".png");
  const QByteArray data = KvCImageHelper::imagePNGDataOfImageWithMaxSize(image, QSizeF(128, 128));
  // Without data the call ends as a plain removal, the old name having been cleared above.
  if (data.isEmpty()) return;
  const QString folder = folderPath(owner);
  QString failure;
  // A link standing at the picture folder's place is replaced, never written through.
  if (folder.isEmpty() || !kvp::DataFolder::made(folder)) {
    failure = QStringLiteral("no image folder");
  } else {
    const QString path = kvp::ForeignFileName::joined(folder, name);
    if (!kvp::DataFolder::writeFile(path, data)) {
      failure = kvp::SystemError::fromErrno(errno, path).description();
    } else {
      // The owner gets the name only once the file is written, so it does not point to a file that
      // failed to save.
      owner.setStampedValueForKey(name, imageNameKey());
      database->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(path, true,
                                                                                 m_resourceType);
      return;
    }
  }
  qWarning().noquote() << QStringLiteral("Error saving image: %1").arg(failure);
}

void KvCDStoredPicture::deleteImageFile(KvCDEntityObject& owner) {
  KvCOpenDatabaseManagerInterface* database = owner.openDatabaseManager();
  const QString name = owner.stringValue(imageNameKey());
  if (!database || name.isEmpty()) return;
  const QString folder = folderPath(owner);
  // Names that stand for no file or are refused register nothing, but are still cleared from the
  // owner below.
  if (isSafeFileName(name) && !folder.isEmpty() &&
      !(m_symbols && name.startsWith(QLatin1Char('#')))) {
    // An undo of the change gives the name back, and the picture needs its file then.
    kvp::ManagedObjectContext* context = owner.managedObjectContext();
    database->registerFilesForDeletionOnceFinal({kvp::ForeignFileName::joined(folder, name)},
                                                context ? context->undoManager() : nullptr,
                                                context);
  }
  owner.setStampedValueForKey(QVariant(), imageNameKey());
}
