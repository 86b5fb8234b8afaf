// Read side of the previous-version import: the old models and the read-only old store.
#include "Kavaro3DatabaseImportManager.h"

#include "Bundle.h"
#include "KvCFileEncryptDecrypt.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "SQLiteReadOnlyStore.h"
#include "StoreError.h"

#include "KvCOpenDatabaseManager.h"
#include "Localization.h"
#include "OpenedFolder.h"
#include "DataFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace {

// The ten old model versions share one shipped description: it names every entity and key
// the conversion reads, and an older store that lacks a column reads it as no value.
std::shared_ptr<const kvp::ManagedObjectModel> loadKavaro3Model(const QString& /*name*/) {
  const QString path = kvp::Bundle::pathForResource(
      QStringLiteral("Kavaro3_DataModel"), QStringLiteral("json"), QStringLiteral("model/kavaro3"));
  // A missing resource gives null, which the callers treat like a model that doesn't fit.
  if (path.isEmpty()) return nullptr;
  return kvp::ManagedObjectModel::fromFile(path);
}

}  // namespace

// The first version has no number in its name and the others end in 2 to 10. Version v therefore
// sits at index v - 1, which the lookup below relies on.
QStringList Kavaro3DatabaseImportManager::kavaro3ModelNames() {
  QStringList names{QStringLiteral("Kavaro3_DataModel")};
  for (int v = 2; v <= 10; ++v) names << QStringLiteral("Kavaro3_DataModel%1").arg(v);
  return names;
}

// Finds a model that fits the store. The version named in the metadata is tried first, but it is
// only a hint: each candidate must also pass the compatibility check against the store file.
// Returns null for empty metadata or if nothing fits.
std::shared_ptr<const kvp::ManagedObjectModel>
Kavaro3DatabaseImportManager::kavaro3ObjectModelForMetaData(const QVariantMap& metadata,
                                                            const QString& storePath) {
  if (metadata.isEmpty()) return nullptr;
  const QStringList names = kavaro3ModelNames();
  bool ok = false;
  const qint64 version = metadata.value(QStringLiteral("database_version")).toLongLong(&ok);
  // Keeps the index inside the list of ten names: 1 gives index 0 and 10 gives index 9. A version
  // of 11, or text that isn't a number, goes straight on to the full scan.
  if (ok && version >= 1 && version <= 10) {
    auto model = loadKavaro3Model(names[int(version - 1)]);
    if (model && kvp::SQLiteReadOnlyStore::isModelCompatibleWithStoreAtPath(*model, storePath))
      return model;
  }
  for (int v = 1; v <= 10; ++v) {
    auto model = loadKavaro3Model(names[v - 1]);
    if (model && kvp::SQLiteReadOnlyStore::isModelCompatibleWithStoreAtPath(*model, storePath)) {
      qInfo().noquote() << QStringLiteral("compatible database version: %1").arg(v);
      return model;
    }
  }
  return nullptr;
}

// Opens the old store once; later calls return at the first line. It takes the plain store or
// decrypts the archive into a temporary folder, picks a model and adds the store as read-only.
// Failures return false, and m_passwordFails and m_linkedStoreName tell
// kavaro3ManagedObjectContext which message to build.
bool Kavaro3DatabaseImportManager::kavaro3PersistentStoreCoordinator() {
  if (m_persistentStoreCoordinator_kavaro3DB) return true;
  const QString package = QDir::cleanPath(m_kavaro3DatabaseURL.toLocalFile());
  if (!QFileInfo::exists(package)) return false;
  const QString clearStore = QDir(package).filePath(QStringLiteral("data.Kv3data"));
  const QString archive = QDir(package).filePath(QStringLiteral("KvEncryptedData.KvCrypt"));
  // The package came from elsewhere: a link in the place of its store is never read.
  const kvp::OpenedFolder held = kvp::OpenedFolder::atPath(package);
  // Both names are checked before either file is read, and the offending one is remembered for the
  // error text.
  for (const QString& name : {QFileInfo(clearStore).fileName(), QFileInfo(archive).fileName()}) {
    if (held.kindOf(name) == kvp::OpenedFolder::Kind::Link) {
      m_linkedStoreName = name;
      return false;
    }
  }
  QString storeFile;
  // The plain store wins if both files are present; then no password is asked for and no temporary
  // copy is made.
  if (QFileInfo(clearStore).isFile()) {
    storeFile = clearStore;
    m_kavaro3DecryptedDatabaseURL = m_kavaro3DatabaseURL;
  } else if (QFileInfo(archive).isFile()) {
    m_passwordFails = 0;
    // Asked before the temporary folder is created, so cancelling leaves nothing behind. An empty
    // answer counts as one failure, which selects the password message instead of the general one.
    QString password = askUserForKavaro3Password();
    kvp::WipeOnExit wipePassword(password);
    if (password.isEmpty()) {
      m_passwordFails = 1;
      return false;
    }
    const QUrl holder = KvCOpenDatabaseManager::createTempFolder();
    if (holder.isEmpty()) return false;
    // Kept in the member before decryption starts, so closeKavaro3Database can remove the folder
    // even if the attempts fail.
    m_Kv3DBPathToDeleteOnClose = QDir::cleanPath(holder.toLocalFile());
    const QString folder = QDir(m_Kv3DBPathToDeleteOnClose)
                               .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                         QStringLiteral(".Kavaro3"));
    kvp::DataFolder::made(folder);
    const QString target = QDir(folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".Kv3data"));
    KvCFileEncryptDecrypt decrypter;
    // Up to three attempts. Result 1 is success, 0 counts as a wrong password and asks again, and
    // anything else stops at once. After the third 0, m_passwordFails is 3 and no further question
    // is asked.
    for (int attempt = 0; attempt < 3; ++attempt) {
      KvErrorPtr decryptError;
      const qint32 result = decrypter.decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(
          archive, target, password, &decryptError);
      if (result == 1) {
        // Reset after earlier misses, so if the model or the store fails later, the message is
        // about opening the store and not about the password.
        m_passwordFails = 0;
        m_userEnteredPassword = kvp::SecureBuffer(password);
        m_kavaro3DecryptedDatabaseURL = QUrl::fromLocalFile(folder);
        storeFile = target;
        break;
      }
      if (result != 0) {
        qWarning().noquote() << QStringLiteral("Error decrypting Kavaro 3 database: %1")
                                    .arg(decryptError ? decryptError->description() : QString());
        return false;
      }
      ++m_passwordFails;
      if (attempt == 2) return false;
      kvp::SecureBuffer::wipe(password);
      password = askUserForKavaro3Password();
      if (password.isEmpty()) return false;
    }
  } else {
    return false;
  }
  if (!QFileInfo(storeFile).isFile()) return false;
  kvp::StoreError metadataError;
  const auto metadata = kvp::SQLiteReadOnlyStore::metadataForStoreAtPath(storeFile, &metadataError);
  if (!metadata) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(metadataError.localizedDescription());
    return false;
  }
  auto model = kavaro3ObjectModelForMetaData(*metadata, storeFile);
  if (!model) return false;
  m_model_kavaro3DB = model;
  kvp::SQLiteReadOnlyStore::registerType();
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  kvp::StoreError storeError;
  QVariantMap options;
  // Read-only, since the import takes data from the old database and has no need to change it.
  options.insert(kvp::PersistentStoreCoordinator::ReadOnlyOption, true);
  if (!coordinator->addPersistentStore(kvp::SQLiteReadOnlyStore::StoreType, QString(),
                                       QUrl::fromLocalFile(storeFile), options, &storeError)) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(storeError.localizedDescription());
    return false;
  }
  // Set only after the store has been added, so a failed opening leaves it null and the next call
  // starts over.
  m_persistentStoreCoordinator_kavaro3DB = coordinator;
  return true;
}

// Returns the context of the old store, opening it on first use. An empty URL returns null without
// setting an error; other failures are described in error, or logged if the caller passed none.
kvp::ManagedObjectContext* Kavaro3DatabaseImportManager::kavaro3ManagedObjectContext(
    KvErrorPtr* error) {
  if (m_moc_kavaro3DB) return m_moc_kavaro3DB.get();
  if (m_kavaro3DatabaseURL.isEmpty()) return nullptr;
  if (kavaro3PersistentStoreCoordinator()) {
    m_moc_kavaro3DB = std::make_unique<kvp::ManagedObjectContext>();
    m_moc_kavaro3DB->setPersistentStoreCoordinator(m_persistentStoreCoordinator_kavaro3DB);
    return m_moc_kavaro3DB.get();
  }
  KvErrorPtr failure =
      m_passwordFails > 0
          ? KvError::errorWithTitleDescription(
                kvp::tr("_KV3_DB_WRONG_PASSWORD", "Kv3ImporterLocalizable"),
                kvp::tr("_KV3_IMPORT_CANCELED_WRONG_PASSWORD", "Kv3ImporterLocalizable"))
          : KvError::errorWithTitleDescription(
                kvp::tr("_KV3_IMPORTER_FAILED_TO_OPEN_KAVARO3_STORE", "Kv3ImporterLocalizable"),
                kvp::tr("_KV3_IMPORTER_FAILED_TO_OPEN_KAVARO3_STORE_DESC",
                        "Kv3ImporterLocalizable"));
  if (!m_linkedStoreName.isEmpty())
    failure->addSubError(KvError::errorWithTitleDescription(
        kvp::tr("_WARNING"),
        kvp::tr("_KV3_LINK_NOT_FOLLOWED", "Kv3ImporterLocalizable").arg(m_linkedStoreName)));
  if (error) {
    // The earlier error is kept as a sub-error before the new one takes its place.
    if (*error) failure->addSubError(*error);
    *error = failure;
  } else {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(failure->description());
  }
  return nullptr;
}

// Releases from the top down: the user belongs to the context, the context uses the coordinator,
// and the coordinator uses the model. The temporary copy is removed last, after this object has
// let go of the store inside it.
void Kavaro3DatabaseImportManager::closeKavaro3Database() {
  m_user_Kv3 = nullptr;
  m_moc_kavaro3DB.reset();
  m_persistentStoreCoordinator_kavaro3DB.reset();
  m_model_kavaro3DB.reset();
  m_kavaro3DecryptedDatabaseURL.clear();
  // kavaro3PersistentStoreCoordinator sets this path only when it decrypts an archive, so closing
  // a package that was read in plain form deletes nothing.
  if (!m_Kv3DBPathToDeleteOnClose.isEmpty()) {
    if (QFileInfo(m_Kv3DBPathToDeleteOnClose).isDir())
      kvp::OpenedFolder::removeTreeAtPath(m_Kv3DBPathToDeleteOnClose);
    m_Kv3DBPathToDeleteOnClose.clear();
  }
}
