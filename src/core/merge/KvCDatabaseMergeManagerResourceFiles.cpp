// The files of images and attachments: every file an object of the result names is made present
// in A (and in B unless that direction is off), copied through the delegate from the side that
// has it. One path serves the four kinds; the table below holds what differs.

#include "KvCDatabaseMergeManager.h"

#include "KvCFileEncryptDecrypt.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeDelegateProtocol.h"

#include "BoundedRead.h"
#include "FetchRequest.h"
#include "ForeignFileName.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "OpenedFolder.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>

namespace {

using Delegate = KvDatabaseMergeDelegateProtocol;
using ResourceKind = KvCDatabaseMergeManager::ResourceFileKind;

struct ResourceKindRow {
  ResourceKind kind;
  const char* entity;
  const char* attribute;
  const char* keyFileEntry;
  const char* logWord;
  Delegate::ResourceKind decrypted;
  Delegate::ResourceKind encrypted;
};

const ResourceKindRow kResourceKinds[] = {
    {ResourceKind::CategoryImages, "Category", "image_name", "CategoryImages", "CatImg",
     Delegate::DecryptedCategoryImages, Delegate::EncryptedCategoryImages},
    {ResourceKind::ContactImages, "Contact", "image_name", "ContactImages", "ContactImg",
     Delegate::DecryptedContactImages, Delegate::EncryptedContactImages},
    {ResourceKind::AccountImages, "Account", "image_name", "AccountImages", "AccountImg",
     Delegate::DecryptedAccountImages, Delegate::EncryptedAccountImages},
    {ResourceKind::MediaFiles, "MediaObject", "file_name", "MediaFiles", "MediaFile",
     Delegate::DecryptedMediaFiles, Delegate::EncryptedMediaFiles},
};

const ResourceKindRow& rowOf(ResourceKind kind) {
  for (const ResourceKindRow& row : kResourceKinds)
    if (row.kind == kind) return row;
  return kResourceKinds[0];
}

const QString kCryptSuffix = QStringLiteral(".crypt");
// Pictures for questions are small; a larger file is not read whole.
constexpr qint64 kMaxImageFileBytes = qint64(32) << 20;

// A listing entry that holds the file: the name itself in a plain folder, the name with the
// encryption suffix in an encrypted one. (A prefix test would count "photo.png2" as the file
// "photo.png", and the missing file would never be copied.)
std::optional<QString> entryForName(const QStringList& listing, const QString& name,
                                    bool encrypted) {
  const QString wanted = encrypted ? name + kCryptSuffix : name;
  for (const QString& entry : listing)
    if (entry == wanted) return entry;
  return std::nullopt;
}

// Whether the file at `path` is a regular file, its last component not followed: a link the
// other side holds where a file belongs is never read.
bool isPlainFile(const QUrl& url) {
  QString name;
  const kvp::OpenedFolder holder = kvp::OpenedFolder::holderOf(url.toLocalFile(), &name);
  return holder.isValid() && holder.kindOf(name) == kvp::OpenedFolder::Kind::File;
}

// Removes the file at `path` (a link there as the link it is).
void removeFileAt(const QString& path) {
  QString name;
  kvp::OpenedFolder::holderOf(path, &name).removeFile(name);
}

// A temporary folder for one side, made on first need and handed to the delegate at the end.
// Temporary folders for one side, made on first need: clear files, and for an encrypted side the
// encrypted ones that are handed to the delegate at the end. Encrypted forms get a folder of
// their own: a file named like another's encrypted form ("x.crypt" beside "x") must neither be
// overwritten nor encrypted twice.
struct SideFolder {
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<QTemporaryDir> crypted;
  static bool make(std::unique_ptr<QTemporaryDir>& into, const char* logWord, char side) {
    if (into) return true;
    auto made = std::make_unique<QTemporaryDir>();
    if (!made->isValid()) {
      qWarning().noquote() << QStringLiteral("Error creating %1Folder%2: %3")
                                  .arg(QLatin1String(logWord), QChar(side), made->errorString());
      return false;
    }
    into = std::move(made);
    return true;
  }
  bool ready(const char* logWord, char side) { return make(dir, logWord, side); }
  bool cryptedReady(const char* logWord, char side) { return make(crypted, logWord, side); }
};

}  // namespace

std::optional<QStringList> KvCDatabaseMergeManager::askDelegateForContentsOfFolder(
    int delegateKind, const QUrl& databaseURL) {
  if (!m_delegate || databaseURL.isEmpty()) return std::nullopt;
  const auto answer = askAndWait([this, delegateKind, databaseURL] {
    if (KvDatabaseMergeDelegateProtocol* delegate = m_delegate)
      delegate->contentsOfFolderOfKindForDatabaseURLForMergeManager(
          static_cast<Delegate::ResourceKind>(delegateKind), databaseURL, this);
    else
      fileNamesArrayForContentsOfFolderAnswer(std::nullopt);
  });
  if (!answer) return std::nullopt;
  return answer->value(QStringLiteral("fileNamesArray")).toStringList();
}

QUrl KvCDatabaseMergeManager::askDelegateForFileURL(int delegateKind, const QString& name,
                                                    const QUrl& databaseURL) {
  if (!m_delegate || name.isEmpty() || databaseURL.isEmpty()) return QUrl();
  const auto answer = askAndWait([this, delegateKind, name, databaseURL] {
    if (KvDatabaseMergeDelegateProtocol* delegate = m_delegate)
      delegate->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
          static_cast<Delegate::ResourceKind>(delegateKind), name, databaseURL, this);
    else
      fileURLAnswer(QUrl());
  });
  return answer ? answer->value(QStringLiteral("fileURL")).toUrl() : QUrl();
}

QImage KvCDatabaseMergeManager::askDelegateForImageOfKindWithNameForDatabaseURL(
    ResourceFileKind kind, const QString& name, const QUrl& databaseURL) {
  if (!m_delegate || !kvp::ForeignFileName::isAcceptable(name) || databaseURL.isEmpty())
    return QImage();
  const ResourceKindRow& row = rowOf(kind);
  const QUrl plain = askDelegateForFileURL(row.decrypted, name, databaseURL);
  if (!plain.isEmpty()) {
    if (!isPlainFile(plain)) return QImage();
    QFile file;
    if (!kvp::openReadOnly(file, plain.toLocalFile())) return QImage();
    return KvCMergeConflictQuest::imageFromData(kvp::BoundedRead::atMost(file, kMaxImageFileBytes))
        .value<QImage>();
  }
  const std::optional<QVariantMap>* dict = nullptr;
  if (databaseURL == m_databaseAURL && m_keyFileDictionaryA) dict = &m_keyFileDictionaryA;
  if (!dict && databaseURL == m_databaseBURL && m_keyFileDictionaryB) dict = &m_keyFileDictionaryB;
  if (!dict) return QImage();
  const QString password = (*dict)->value(QLatin1String(row.keyFileEntry)).toString();
  if (password.isEmpty()) return QImage();
  const QUrl crypt = askDelegateForFileURL(row.encrypted, name + kCryptSuffix, databaseURL);
  if (crypt.isEmpty() || !isPlainFile(crypt)) return QImage();
  QFile file;
  if (!kvp::openReadOnly(file, crypt.toLocalFile())) return QImage();
  const QByteArray data = kvp::BoundedRead::atMost(file, kMaxImageFileBytes);
  if (data.isEmpty()) return QImage();
  const QByteArray clear = KvCFileEncryptDecrypt().decryptDataWithPasswordError(data, password);
  if (clear.isEmpty()) return QImage();
  return KvCMergeConflictQuest::imageFromData(clear).value<QImage>();
}

void KvCDatabaseMergeManager::handOverFolder(int delegateKind, std::unique_ptr<QTemporaryDir> dir,
                                             const QUrl& databaseURL) {
  if (!dir) return;
  // From here on the folder is the delegate's, which stores or removes it.
  dir->setAutoRemove(false);
  const QUrl folder = QUrl::fromLocalFile(dir->path());
  runOnMainThread([this, delegateKind, folder, databaseURL] {
    if (KvDatabaseMergeDelegateProtocol* delegate = m_delegate)
      delegate->saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
          static_cast<Delegate::ResourceKind>(delegateKind), folder, databaseURL, this);
    else
      kvp::OpenedFolder::removeTreeAtPath(folder.toLocalFile());
  });
}

bool KvCDatabaseMergeManager::mergeResourceFilesOfKindWithError(ResourceFileKind kind,
                                                                KvErrorPtr* error) {
  const ResourceKindRow& row = rowOf(kind);
  const QString attribute = QLatin1String(row.attribute);
  if (!m_mocA) return false;

  // 1–2. The file names the result's objects hold.
  kvp::FetchRequest request;
  request.setEntityName(QLatin1String(row.entity));
  if (kind != ResourceFileKind::MediaFiles)
    request.setPredicate(kvp::Predicate::format(attribute + QStringLiteral(" != nil")));
  kvp::StoreError fetchError;
  const auto objects = m_mocA->executeFetchRequest(request, &fetchError);
  if (!objects) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return false;
  }
  QStringList names;
  QStringList skipped;
  for (kvp::ManagedObject* object : *objects) {
    if (kind == ResourceFileKind::MediaFiles &&
        (object->isDeleted() || object->managedObjectContext() != m_mocA.get() ||
         !object->relatedObject(QStringLiteral("entry"))))
      continue;
    const QString name = object->stringValue(attribute);
    if (name.isEmpty() || (kind != ResourceFileKind::MediaFiles && name.startsWith('#'))) continue;
    // The name comes from the other database and names a file in our folders.
    if (!kvp::ForeignFileName::isAcceptable(name)) {
      skipped << name.left(80);
      continue;
    }
    names << name;
  }
  if (!skipped.isEmpty()) {
    skipped.removeDuplicates();
    qWarning().noquote() << QStringLiteral(
                                "Skipped %1 %2 file(s) whose names are not plain file names: %3")
                                .arg(skipped.size())
                                .arg(QLatin1String(row.logWord),
                                     skipped.join(QStringLiteral(", ")));
    m_skippedResourceFileNames << skipped;
  }
  if (names.isEmpty()) return true;
  names.removeDuplicates();  // two objects may name one file

  // 3. File passwords: a side with a database password needs its key file.
  const bool encryptedA = m_protectedA;
  const bool encryptedB = m_protectedB;
  const QString entry = QLatin1String(row.keyFileEntry);
  QString passwordA, passwordB;
  for (const bool isA : {true, false}) {
    if (!(isA ? encryptedA : encryptedB)) continue;
    std::optional<QVariantMap>& dict = isA ? m_keyFileDictionaryA : m_keyFileDictionaryB;
    if (!dict) return false;
    QString password = dict->value(entry).toString();
    if (password.isEmpty()) {
      password = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
      dict->insert(entry, password);
    }
    (isA ? passwordA : passwordB) = password;
  }

  // 4. Listings.
  const QStringList plainA =
      askDelegateForContentsOfFolder(row.decrypted, m_databaseAURL).value_or(QStringList());
  const QStringList cryptA =
      encryptedA
          ? askDelegateForContentsOfFolder(row.encrypted, m_databaseAURL).value_or(QStringList())
          : QStringList();
  const QStringList plainB =
      askDelegateForContentsOfFolder(row.decrypted, m_databaseBURL).value_or(QStringList());
  const QStringList cryptB =
      encryptedB
          ? askDelegateForContentsOfFolder(row.encrypted, m_databaseBURL).value_or(QStringList())
          : QStringList();

  // 5. Copies towards the side that lacks a file.
  const KvCFileEncryptDecrypt crypto;
  SideFolder folderA, folderB;
  // A clear source into an encrypted side is encrypted straight from the source: no clear copy
  // is written on the way.
  const auto encryptInto = [&](SideFolder& target, char side, const QString& path,
                               const QString& password) {
    if (!target.cryptedReady(row.logWord, side)) return;
    KvErrorPtr encryptError;
    if (crypto.encryptFileAtPathIntoFolderPathWithPasswordError(path, target.crypted->path(),
                                                                password, &encryptError))
      return;
    // A clear copy must not reach an encrypted folder: the file is left out.
    qWarning().noquote() << QStringLiteral("Error encrypting %1 file; it is not handed over")
                                .arg(QLatin1String(row.logWord));
    removeFileAt(KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(
        path, target.crypted->path()));
  };
  const auto copyInto = [&](SideFolder& target, char side, const QString& name,
                            const QStringList& plainSource, const QStringList& cryptSource,
                            bool sourceEncrypted, const QString& sourcePassword,
                            const QUrl& sourceURL, bool targetEncrypted,
                            const QString& targetPassword) {
    QUrl url;
    bool fromCrypt = false;
    if (entryForName(plainSource, name, false))
      url = askDelegateForFileURL(row.decrypted, name, sourceURL);
    if (url.isEmpty() && sourceEncrypted && entryForName(cryptSource, name, true)) {
      url = askDelegateForFileURL(row.encrypted, name + kCryptSuffix, sourceURL);
      fromCrypt = !url.isEmpty();
    }
    if (url.isEmpty() || !isPlainFile(url)) return;
    if (!fromCrypt && targetEncrypted) {
      encryptInto(target, side, url.toLocalFile(), targetPassword);
      return;
    }
    if (!target.ready(row.logWord, side)) return;
    const QString folder = target.dir->path();
    if (fromCrypt) {
      if (crypto.decryptFileAtPathIntoFolderPathWithPasswordError(
              url.toLocalFile(), folder, sourcePassword) != KvCFileEncryptDecrypt::Written) {
        qWarning().noquote() << QStringLiteral("Error decrypting %1 file for database %2")
                                    .arg(QLatin1String(row.logWord), QChar(side));
        // The decryption may have left a part behind under the file's name.
        removeFileAt(kvp::ForeignFileName::joined(folder, name));
      }
      return;
    }
    const QString destination = kvp::ForeignFileName::joined(folder, name);
    QString sourceName;
    const kvp::OpenedFolder source = kvp::OpenedFolder::holderOf(url.toLocalFile(), &sourceName);
    if (!kvp::OpenedFolder::copyFile(source, sourceName, kvp::OpenedFolder::atPath(folder), name))
      qWarning().noquote() << (kind == ResourceFileKind::MediaFiles
                                   ? QStringLiteral("Error copy media file: %1")
                                   : QStringLiteral("Error copy Image file: %1"))
                                  .arg(QUrl::fromLocalFile(destination).toString());
  };
  for (const QString& name : std::as_const(names)) {
    const bool inA = entryForName(encryptedA ? cryptA : plainA, name, encryptedA).has_value();
    const bool inB =
        m_ignoreAToB || entryForName(encryptedB ? cryptB : plainB, name, encryptedB).has_value();
    if (!inA)
      copyInto(folderA, 'A', name, plainB, cryptB, encryptedB, passwordB, m_databaseBURL,
               encryptedA, passwordA);
    if (!inB)
      copyInto(folderB, 'B', name, plainA, cryptA, encryptedA, passwordA, m_databaseAURL,
               encryptedB, passwordB);
  }

  // 6–8. Encrypt the clear files for an encrypted side, then hand each folder over.
  const auto finish = [&](SideFolder& side, bool encrypted, const QString& password,
                          const QUrl& databaseURL, char name) {
    if (encrypted) {
      if (side.dir) {
        const QDir folder(side.dir->path());
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
          encryptInto(side, name, folder.filePath(file), password);
        side.dir.reset();  // the clear copies go with their folder
      }
      handOverFolder(row.encrypted, std::move(side.crypted), databaseURL);
    } else {
      handOverFolder(row.decrypted, std::move(side.dir), databaseURL);
    }
  };
  finish(folderA, encryptedA, passwordA, m_databaseAURL, 'A');
  finish(folderB, encryptedB, passwordB, m_databaseBURL, 'B');
  return true;
}
