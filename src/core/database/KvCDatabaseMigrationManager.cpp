/*
 * Brings a database package whose store was written under an earlier data model up to the current
 * one by copying its object graph into a fresh store. A check first tells whether a package needs
 * this. The migration then picks the old model, fills the new store in a private temporary folder
 * and swaps the files by renaming. The copy takes two passes, objects with attributes first and
 * relationships second, joined by a map from old object IDs to new objects, and repairs some data
 * before it saves. The old store is opened read-only and stays in place until the new one is
 * saved.
 */
#include "KvCDatabaseMigrationManager.h"

#include "KvCDatabasePackageFiles.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStore.h"
#include "CryptStoreKey.h"
#include "KvCDAccount.h"
#include "KvCDEntityClasses.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvColor.h"

#include "DateFormatter.h"
#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "RelationshipDescription.h"
#include "SQLiteReadOnlyStore.h"
#include "UserDefaults.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>

// Names of user defaults that hold URL prefixes for the provider repair in repairMOC. A prefix
// that is unset or empty switches its half of the repair off.
const QString KvCDatabaseMigrationManager::kRepairServletURLKey =
    QStringLiteral("KvMigrationRepairServletURLPrefix");
const QString KvCDatabaseMigrationManager::kRepairGatewayURLKey =
    QStringLiteral("KvMigrationRepairGatewayURLPrefix");
// The servlet prefix counts only for providers with this bank ID; the gateway prefix is matched
// without it.
const QString KvCDatabaseMigrationManager::kRepairServletBankID = QStringLiteral("20090500");
// Name of the clear store at the top of the package. Its encrypted form has the same name plus
// .crypt in the folder for encrypted files, and decryption has to give this name back.
const QString KvCDatabaseMigrationManager::kOlderGenerationStoreName =
    QStringLiteral("data.kvdata");
const QString KvCDatabaseMigrationManager::kMigrationBackupsFolderName =
    QStringLiteral("Migration Backups");
// Used in place of the folder above when the package held an older-generation store, so the two
// kinds of backup stay apart.
const QString KvCDatabaseMigrationManager::kOlderGenerationBackupsFolderName =
    QStringLiteral("Verdani 1.0.x Migration Backups");
// Compared letter by letter with the names in the old model, so the spelling must stay as it is.
// The entity is not copied, and the relationship below is passed over with it.
const QString KvCDatabaseMigrationManager::kSkippedEntityName = QStringLiteral("RecuringRule");
const QString KvCDatabaseMigrationManager::kSkippedRelationshipName =
    QStringLiteral("recuring_rule");

namespace {

// The position is the version minus one: version 1 is the first name, version 3 the last. A new
// model has to be appended, because inserting or reordering would pair stored version numbers with
// the wrong model.
const QStringList& modelNamesByVersion() {
  static const QStringList names{QStringLiteral("Kavaro4_DataModel"),
                                 QStringLiteral("Kavaro4_DataModel_2"),
                                 QStringLiteral("Kavaro4_DataModel_3")};
  return names;
}

QString encryptedOlderGenerationStorePath(const QUrl& url) {
  return QDir(KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(url).toLocalFile())
      .filePath(KvCDatabaseMigrationManager::kOlderGenerationStoreName + QStringLiteral(".crypt"));
}

QString olderGenerationStorePath(const QUrl& url) {
  return QDir(url.toLocalFile()).filePath(KvCDatabaseMigrationManager::kOlderGenerationStoreName);
}

KvErrorPtr fileError(const QString& description) {
  return KvError::errorWithTitleDescription(QString(), description);
}

// A free name beside `path` for a file that steps aside while the new store moves in.
QString asideNameFor(const QString& path) {
  // With data.kvdata.premigration already taken by an earlier run, the next tries are
  // data.kvdata.premigration2, then premigration3, until a name is free. An old store left aside
  // by a failed backup is therefore not overwritten.
  QString candidate = path + QStringLiteral(".premigration");
  for (int i = 2; QFileInfo::exists(candidate); ++i)
    candidate = path + QStringLiteral(".premigration%1").arg(i);
  return candidate;
}

}  // namespace

KvCDatabaseMigrationManager::KvCDatabaseMigrationManager() = default;
KvCDatabaseMigrationManager::~KvCDatabaseMigrationManager() = default;

// ---- Does the package need a migration?

bool KvCDatabaseMigrationManager::doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(const QUrl& url) {
  // Either form is enough, and a folder with that name does not count. The migration repeats this
  // test to choose its branch, so both places have to agree on the two paths.
  return QFileInfo(encryptedOlderGenerationStorePath(url)).isFile() ||
         QFileInfo(olderGenerationStorePath(url)).isFile();
}

// Gives 1 when a migration is needed, 2 when the password does not open the store, and 0 in the
// remaining cases. 0 is not proof that the store is readable: a missing package, a model that
// cannot be loaded and unreadable metadata end there too.
int KvCDatabaseMigrationManager::
    needsMigrationForDatabaseContainerURLWithPasswordOpenDatabasemanager(
        const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager) {
  if (!QFileInfo(url.toLocalFile()).isDir()) return 0;
  // Comes before the password is looked at, since the file's presence decides. A wrong password
  // for such a store shows up later, when the migration decrypts it.
  if (doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(url)) return 1;

  // An open manager already has the current model; without one it is loaded from its file, and the
  // check gives 0 if that fails.
  std::shared_ptr<const kvp::ManagedObjectModel> model;
  if (manager) {
    model = manager->managedObjectModel();
  } else {
    const QString path =
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName());
    if (!path.isEmpty()) model = kvp::ManagedObjectModel::fromFile(path);
  }
  if (!model) return 0;

  // A package whose store was never written (a new database) has nothing to migrate.
  const QUrl storeURL = KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url);
  if (!QFileInfo(storeURL.toLocalFile()).isFile()) return 0;
  bool passwordCorrect = true;
  kvp::StoreError error;
  // The open's own keys: the open reads the store with them again without a new derivation.
  const std::shared_ptr<const CryptStoreKey> key =
      manager ? manager->storeKeyForPassword(password) : CryptStoreKey::forPassword(password);
  const auto metadata =
      CryptStore::metadataForCryptStoreAtURL(storeURL, key, &passwordCorrect, &error);
  // Tested before the metadata, because a wrong password may leave none as well, and the caller
  // would then be told that nothing needs migrating.
  if (!passwordCorrect) return 2;
  if (!metadata) return 0;
  // The model's fit decides here, not the version number in the metadata.
  return model->isConfigurationCompatibleWithStoreMetadata(*metadata) ? 0 : 1;
}

// ---- Models.

std::shared_ptr<const kvp::ManagedObjectModel> KvCDatabaseMigrationManager::modelNamed(
    const QString& name, KvErrorPtr* missing) const {
  const QString path = KvCOpenDatabaseManager::urlForModelNamed(name);
  kvp::StoreError loadError;
  std::shared_ptr<const kvp::ManagedObjectModel> model;
  // An empty path means no model file was found. Nothing is loaded then, loadError stays null, and
  // the note below carries no sub-error.
  if (!path.isEmpty()) model = kvp::ManagedObjectModel::fromFile(path, &loadError);
  // Callers that pass no `missing` are just trying a model out, so its absence goes unreported.
  if (!model && missing) {
    auto note =
        KvError::errorWithTitleDescription(QStringLiteral("MissingResourceException"),
                                           QStringLiteral("Can't find model %1!").arg(name));
    if (!loadError.isNull()) note->addSubError(KvError::errorWithNSError(loadError));
    KvError::chainError(missing, note);
  }
  return model;
}

// Finds the model the store was written with, or null when none of the known ones fits. The
// version number in the metadata is a first hint; the compatibility test has the last word.
std::shared_ptr<const kvp::ManagedObjectModel>
KvCDatabaseMigrationManager::getCorrectObjectModelForMetaData(const QVariantMap& metadata,
                                                              KvErrorPtr* missing) {
  if (metadata.isEmpty()) return nullptr;
  const qint64 version =
      metadata.value(KvCOpenDatabaseManager::metadataDatabaseVersionKey()).toLongLong();
  // Version 2 gives index 1, Kavaro4_DataModel_2. A missing or non-numeric entry reads as 0, fails
  // the range test and goes on to the search below, as does a number beyond the list.
  if (version >= 1 && version <= modelNamesByVersion().size()) {
    const auto model = modelNamed(modelNamesByVersion().at(version - 1), missing);
    if (model && model->isConfigurationCompatibleWithStoreMetadata(metadata)) return model;
  }
  // Tries the models from the oldest on, and the first fit wins. No `missing` is passed, so a
  // model file absent here does not add an error to a search that may still succeed.
  for (qsizetype i = 0; i < modelNamesByVersion().size(); ++i) {
    const auto model = modelNamed(modelNamesByVersion().at(i));
    if (model && model->isConfigurationCompatibleWithStoreMetadata(metadata)) {
      qInfo().noquote() << "compatible database version:" << i + 1;
      return model;
    }
  }
  return nullptr;
}

std::shared_ptr<const kvp::ManagedObjectModel>
KvCDatabaseMigrationManager::oldVerdaniManagedObjectModel(KvErrorPtr* missing) {
  // The older-generation store is opened with the first model without a compatibility test; a
  // mismatch can show only when the store is added to its coordinator.
  return modelNamed(modelNamesByVersion().first(), missing);
}

// Serves both stores of a copy, so the new store gets the same password as the old one. A null
// QString and an empty one differ, and the null one is replaced here.
QVariantMap KvCDatabaseMigrationManager::standardStoreOptions(const QString& password) {
  QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
  // No password reaches the store as the empty text, as the open gives it.
  options.insert(CryptStore::PasswordOption, password.isNull() ? QStringLiteral("") : password);
  return options;
}

const kvp::DateFormatter& KvCDatabaseMigrationManager::backupDateFormatter() {
  // Built on first use and kept, so the time zone read then applies to later backups of this
  // object too.
  if (!m_backupDateFormatter) {
    m_backupDateFormatter = std::make_unique<kvp::DateFormatter>();
    m_backupDateFormatter->setLocale(QStringLiteral("de_DE"));
    m_backupDateFormatter->setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    m_backupDateFormatter->setDateFormat(QStringLiteral("yyyyMMdd_HH_mm_ss_SSSS"));
  }
  return *m_backupDateFormatter;
}

QString KvCDatabaseMigrationManager::backupFolderNameForDatabaseURL(const QUrl& url,
                                                                    const QDateTime& now) {
  // cleanPath drops a trailing slash; with it QFileInfo would see an empty file name, and the
  // backup would lose the package's name.
  const QFileInfo package(QDir::cleanPath(url.toLocalFile()));
  // The package's suffix moves to the end: Home.Money.ext becomes Home.Money#, the time, then
  // _parts.ext. completeBaseName cuts at the last dot, so dots inside the name survive.
  QString name = package.completeBaseName() + QLatin1Char('#') +
                 backupDateFormatter().stringFromDate(now) + QStringLiteral("_parts");
  if (!package.suffix().isEmpty()) name += QLatin1Char('.') + package.suffix();
  return name;
}

// ---- Migrating a package.

int KvCDatabaseMigrationManager::
    standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
        const QUrl& url, const QString& password, KvCOpenDatabaseManager* /*manager*/,
        KvErrorPtr* error) {
  // Both store types are registered before a coordinator is asked to open a store by its type
  // name.
  CryptStore::registerStoreType();
  kvp::SQLiteReadOnlyStore::registerType();
  const QString packagePath = QDir::cleanPath(url.toLocalFile());
  const QUrl package = QUrl::fromLocalFile(packagePath);
  // Gathers the reasons along the way. They reach the caller as sub-errors of one general failure,
  // and only when the result is 0.
  KvErrorPtr collected;
  int result = 0;

  // 1. The temporary package, inside the private temporary folder of the base folder, so that
  // the finished store is renamed into the package and nothing of it is left readable to others.
  const QUrl tempFolder = KvCOpenDatabaseManager::createTempFolder();
  const QString tempRoot = tempFolder.isEmpty() ? QString() : tempFolder.toLocalFile();
  const QString tempPackage = tempRoot.isEmpty()
                                  ? QString()
                                  : QDir(tempRoot).filePath(QStringLiteral("KvMigration/") +
                                                            QFileInfo(packagePath).fileName());
  if (tempPackage.isEmpty() || !kvp::DataFolder::made(tempPackage)) {
    KvError::chainError(&collected,
                        fileError(QStringLiteral("The temporary folder for the migration could "
                                                 "not be created.")));
  } else {
    KvCDatabasePackageFiles::restrictToOwner(tempPackage);
    const QString newStorePath = QDir(tempPackage).filePath(KvCOpenDatabaseManager::kStoreFileName);
    const QString storePath =
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(package).toLocalFile();
    const auto newModel = modelNamed(KvCOpenDatabaseManager::currentModelName(), &collected);
    const qint64 newVersion = KvCOpenDatabaseManager::currentModelVersion();
    // Has precedence over a store of the current file name: if both exist, the older-generation
    // file is the source and the other one merely leaves for the backup.
    const bool olderGeneration = doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(package);
    QStringList leaving;  // files of the package that give way to the new store
    bool copied = false;
    bool wrongPassword = false;

    if (olderGeneration) {
      const QString encrypted = encryptedOlderGenerationStorePath(package);
      const QString clear = olderGenerationStorePath(package);
      QString source = clear;
      bool ready = true;
      if (QFileInfo(encrypted).isFile()) {
        // Decrypted into the private folder, never into the package: no clear copy may be left
        // beside the encrypted one.
        const qint32 decrypted =
            KvCFileEncryptDecrypt().decryptFileAtPathIntoFolderPathWithPasswordError(
                encrypted, tempPackage, password, &collected);
        // A wrong password is kept apart from other failures, since it becomes result 2 and lets
        // the caller ask again. Both leave `ready` false, so no copy is attempted.
        if (decrypted == KvCFileEncryptDecrypt::WrongPassword) wrongPassword = true;
        ready = decrypted == KvCFileEncryptDecrypt::Written;
        // The decrypted file lies in the temporary package, so it goes away with the temporary
        // folder at the end of the run.
        source = QDir(tempPackage).filePath(kOlderGenerationStoreName);
        leaving << encrypted;
      }
      // When an encrypted file was found, a clear one beside it is not read but still gives way.
      // Left in the package, it would make the next check ask for a migration again.
      if (QFileInfo(clear).isFile()) leaving << clear;
      // The new store takes this very name, so a file already there has to step aside as well.
      if (QFileInfo(storePath).isFile()) leaving << storePath;
      const auto oldModel = ready ? oldVerdaniManagedObjectModel(&collected) : nullptr;
      if (ready && oldModel && newModel) {
        copied =
            standardMigrationFromModelToNewModelVersionOldURLNewURLOldStoreTypeNewStoreTypeWithPasswordError(
                oldModel, newModel, newVersion, QUrl::fromLocalFile(source),
                QUrl::fromLocalFile(newStorePath), kvp::SQLiteReadOnlyStore::StoreType,
                CryptStore::StoreType, password, &collected) == 1;
      }
    } else {
      bool passwordCorrect = true;
      kvp::StoreError metadataError;
      const auto metadata = CryptStore::metadataForCryptStoreAtURL(
          QUrl::fromLocalFile(storePath), password, &passwordCorrect, &metadataError);
      if (!passwordCorrect) {
        wrongPassword = true;
      } else {
        // Unreadable metadata gives no old model, `copied` stays false, and the run ends with
        // result 0.
        const auto oldModel =
            metadata ? getCorrectObjectModelForMetaData(*metadata, &collected) : nullptr;
        if (oldModel && newModel) {
          copied =
              standardMigrationFromModelToNewModelVersionOldURLNewURLOldStoreTypeNewStoreTypeWithPasswordError(
                  oldModel, newModel, newVersion, QUrl::fromLocalFile(storePath),
                  QUrl::fromLocalFile(newStorePath), CryptStore::StoreType, CryptStore::StoreType,
                  password, &collected) == 1;
        }
        leaving << storePath;
      }
    }

    if (wrongPassword) {
      result = 2;
    } else if (copied) {
      // Reached only after the new store has been saved, so until here the package's own files are
      // unchanged.
      result =
          putNewStoreInPlace(newStorePath, storePath, leaving, package, olderGeneration, &collected)
              ? 1
              : 0;
      if (olderGeneration) deleteOldUPDAndBPDFilesForDatabaseURL(package);
    }
  }

  // 5. Nothing of the run stays in the temporary folder, whatever happened.
  if (!tempRoot.isEmpty()) kvp::OpenedFolder::removeTreeAtPath(tempRoot);

  // Result 2 sets no error: the caller has to look at the return value, not at `error`, to notice
  // a wrong password.
  if (result == 0) {
    auto failed = KvError::errorWithTitleDescription(kvp::tr("_MIGRATION_FOR_DB_FAILED"),
                                                     kvp::tr("_MIGRATION_FOR_DB_FAILED_DESC"));
    if (collected) failed->addSubError(collected);
    qWarning().noquote() << "Error:" << failed->description();
    KvError::chainError(error, failed);
  }
  return result;
}

// Returns an empty text when no folder can be had. That does not fail the migration;
// putNewStoreInPlace then leaves the old files under their aside names.
QString KvCDatabaseMigrationManager::makeBackupFolder(const QUrl& url, bool olderGeneration) {
  const QString backups = QDir(KvCMainAppManager::backupFolderURL().toLocalFile())
                              .filePath(olderGeneration ? kOlderGenerationBackupsFolderName
                                                        : kMigrationBackupsFolderName);
  const QString folder =
      QDir(backups).filePath(backupFolderNameForDatabaseURL(url, QDateTime::currentDateTime()));
  const QFileInfo info(folder);
  if (info.exists() && !info.isDir()) {
    qWarning().noquote() << QStringLiteral("error: %1 is not a folder").arg(folder);
    return QString();
  }
  if (!kvp::DataFolder::made(folder)) {
    qWarning().noquote() << QStringLiteral("error: folder %1 could not be created").arg(folder);
    return QString();
  }
  return folder;
}

// The old store leaves its place only once the new one can take it: the old files step aside
// under free names, the new store moves in (a rename inside one file system), and only then do
// the old files move into the backup. Any failure before the new store is in place puts the old
// files back; a failed backup leaves them aside in the package, so nothing is lost either way.
bool KvCDatabaseMigrationManager::putNewStoreInPlace(const QString& newStorePath,
                                                     const QString& storePath,
                                                     const QStringList& leaving,
                                                     const QUrl& package, bool olderGeneration,
                                                     KvErrorPtr* error) {
  // Original path first, aside name second, in the order of the moves. It holds completed renames
  // only, so putting back touches nothing that did not move.
  QList<std::pair<QString, QString>> aside;
  // Undoes the renames from last to first. A file found at the original path is not overwritten;
  // the old one then keeps its aside name.
  const auto putBack = [&aside] {
    for (auto it = aside.crbegin(); it != aside.crend(); ++it)
      if (!QFileInfo::exists(it->first) && !kvp::DataFolder::rename(it->second, it->first))
        qWarning().noquote() << "error: could not put back" << it->first;
  };
  for (const QString& file : leaving) {
    if (!QFileInfo::exists(file)) continue;
    const QString asideName = asideNameFor(file);
    // A true failsHere skips the rename and takes the same way out as a rename that failed.
    if (failsHere(FileStep::SetOldStoreAside) || !kvp::DataFolder::rename(file, asideName)) {
      putBack();
      KvError::chainError(
          error, fileError(QStringLiteral("The old store %1 could not be moved.").arg(file)));
      return false;
    }
    aside.append(std::make_pair(file, asideName));
  }

  if (failsHere(FileStep::MoveNewStoreIn) || !kvp::DataFolder::rename(newStorePath, storePath)) {
    // The old store has stepped aside by now, so a file at this path is a remnant of the failed
    // move. It has to go first, because putBack skips a name that is taken. With nothing set aside
    // the file is left alone.
    if (QFileInfo::exists(storePath) && !aside.isEmpty()) kvp::DataFolder::removeFile(storePath);
    putBack();
    KvError::chainError(
        error, fileError(QStringLiteral("The new store could not be moved to %1.").arg(storePath)));
    return false;
  }
  // Repeated for the file itself, as the earlier restriction was put on the temporary package and
  // not on this path.
  KvCDatabasePackageFiles::restrictToOwner(storePath);

  // No backup folder is made when nothing stepped aside, for example when the package held none of
  // the listed files.
  const QString backupFolder =
      aside.isEmpty() ? QString() : makeBackupFolder(package, olderGeneration);
  for (const auto& [original, asideName] : aside) {
    const QString target = backupFolder.isEmpty()
                               ? QString()
                               : QDir(backupFolder).filePath(QFileInfo(original).fileName());
    // From here on a failure is only logged and the result stays true: the new store is in place,
    // and undoing it for a missing backup would throw away a finished migration.
    if (target.isEmpty() || failsHere(FileStep::BackUpOldStore) ||
        !kvp::DataFolder::rename(asideName, target)) {
      qWarning().noquote() << QStringLiteral(
                                  "error: could not backup old store file. %1 stays at %2")
                                  .arg(original, asideName);
    }
  }
  return true;
}

// ---- Copying the graph.

int KvCDatabaseMigrationManager::
    standardMigrationFromModelToNewModelVersionOldURLNewURLOldStoreTypeNewStoreTypeWithPasswordError(
        const std::shared_ptr<const kvp::ManagedObjectModel>& oldModel,
        const std::shared_ptr<const kvp::ManagedObjectModel>& newModel, qint64 newModelVersion,
        const QUrl& oldURL, const QUrl& newURL, const QString& oldStoreType,
        const QString& newStoreType, const QString& password, KvErrorPtr* error) {
  // Returns 1 once the new store is saved and 0 otherwise. The caller drops the temporary folder
  // in both cases, so an early return need not remove a half-written store.
  if (!oldModel || !newModel) return 0;
  // The copies are objects of the entity classes (the repairs use them), also when the
  // migration is the first thing a process does with a database.
  KvCDEntityClasses::registerClasses();
  // 1. The old store's version.
  std::optional<QVariantMap> oldMetadata;
  kvp::StoreError metadataError;
  // The older-generation file is plain SQLite by now, decrypted beforehand if necessary, so its
  // metadata is read without a password.
  if (oldStoreType == CryptStore::StoreType) {
    bool passwordCorrect = true;
    oldMetadata =
        CryptStore::metadataForCryptStoreAtURL(oldURL, password, &passwordCorrect, &metadataError);
  } else {
    oldMetadata =
        kvp::SQLiteReadOnlyStore::metadataForStoreAtPath(oldURL.toLocalFile(), &metadataError);
  }
  if (!oldMetadata)
    qWarning().noquote() << QStringLiteral("error loading metadata from url '%1': %2")
                                .arg(oldURL.toString(), metadataError.localizedDescription());
  // Metadata that is unreadable or has no version counts as version 0, and the copy goes on.
  const qint64 oldVersion =
      oldMetadata
          ? oldMetadata->value(KvCOpenDatabaseManager::metadataDatabaseVersionKey()).toLongLong()
          : 0;
  // With newModelVersion 3, stores of version 0, 1 and 2 pass, while 3 or higher is refused:
  // copying it would put a newer or equal store through a model that does not match.
  if (oldVersion >= newModelVersion) {
    KvError::chainError(
        error, fileError(QStringLiteral("The store is of version %1 already, but its data model "
                                        "does not fit.")
                             .arg(oldVersion)));
    return 0;
  }
  // 2.
  if (QFileInfo::exists(newURL.toLocalFile())) {
    // The copy needs a store that starts empty; objects already in the file could mix with the
    // copies.
    qWarning().noquote() << "Error: file exists at" << newURL.toLocalFile();
    return 0;
  }

  // 3. Both stores; the old one only read.
  const QVariantMap options = standardStoreOptions(password);
  QVariantMap oldOptions = options;
  // Added to a copy of the options, so the new store, which uses the original set, stays writable.
  oldOptions.insert(kvp::PersistentStoreCoordinator::ReadOnlyOption, true);
  auto oldCoordinator = std::make_shared<kvp::PersistentStoreCoordinator>(oldModel);
  auto newCoordinator = std::make_shared<kvp::PersistentStoreCoordinator>(newModel);
  kvp::StoreError storeError;
  if (!oldCoordinator->addPersistentStore(oldStoreType, QString(), oldURL, oldOptions,
                                          &storeError)) {
    KvError::chainError(error, KvError::errorWithNSError(storeError));
    return 0;
  }
  kvp::IncrementalStore* newStore =
      newCoordinator->addPersistentStore(newStoreType, QString(), newURL, options, &storeError);
  if (!newStore) {
    KvError::chainError(error, KvError::errorWithNSError(storeError));
    return 0;
  }

  // 4.
  QVariantMap metadata = newCoordinator->metadataForPersistentStore(newStore);
  // Starts from the metadata the store already has, so its own entries are kept. The version is
  // set before the save and is what getCorrectObjectModelForMetaData reads at a later migration.
  metadata.insert(KvCOpenDatabaseManager::metadataDatabaseVersionKey(), newModelVersion);
  metadata.insert(QStringLiteral("creatorApp"), QStringLiteral("Kavaro4"));
  newCoordinator->setMetadataForPersistentStore(metadata, newStore);

  // 5. The contexts go before their coordinators.
  auto oldContext = std::make_unique<kvp::ManagedObjectContext>();
  oldContext->setPersistentStoreCoordinator(oldCoordinator);
  auto newContext = std::make_unique<kvp::ManagedObjectContext>();
  newContext->setPersistentStoreCoordinator(newCoordinator);

  // 6. Objects with their attributes.
  References references;
  // Remembers each old object with its copy for the second pass. A relationship may point to an
  // object of an entity not yet visited, so none can be set during this loop.
  QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> pairs;
  for (const kvp::EntityDescription* entity : oldModel->entities()) {
    if (entity->name() == kSkippedEntityName) continue;
    kvp::FetchRequest request;
    request.setEntityName(entity->name());
    // The loop visits the entities one by one, subentities included. With subentities in the
    // result, an object would be fetched again under its parent entity and copied twice.
    request.setIncludesSubentities(false);
    kvp::StoreError fetchError;
    const auto objects = oldContext->executeFetchRequest(request, &fetchError);
    if (!objects) {
      qWarning().noquote() << "requestError:" << fetchError.localizedDescription();
      continue;
    }
    for (kvp::ManagedObject* old : *objects) {
      if (kvp::ManagedObject* copy =
              insertNewManagedObjectWithNameAndCopyFromObjectWithReferencesInMOC(
                  entity->name(), old, &references, newContext.get()))
        pairs.append(std::make_pair(old, copy));
    }
  }

  // 7. Relationships, once every object exists.
  for (const auto& [old, copy] : pairs)
    createRelationshipsFromOldObjectToNewObjectWithReferencesInMOC(old, copy, references,
                                                                   newContext.get());

  // 8.
  repairMOC(newContext.get());
  newContext->processPendingChanges();
  kvp::StoreError saveError;
  // The one save of the copy. Attributes, relationships and repairs go to the store together, so a
  // failure leaves the package as it was.
  if (!newContext->save(&saveError)) {
    KvError::chainError(error, KvError::errorWithNSError(saveError));
    return 0;
  }
  return 1;
}

// Creates the copy, fills in its attributes and enters it in `references`; relationships are left
// to the second pass. Null means the object has no copy, and links to it are later dropped.
kvp::ManagedObject*
KvCDatabaseMigrationManager::insertNewManagedObjectWithNameAndCopyFromObjectWithReferencesInMOC(
    const QString& entityName, kvp::ManagedObject* oldObject, References* references,
    kvp::ManagedObjectContext* context) {
  if (!context->entityForName(entityName)) {
    qWarning().noquote() << "MOC:"
                         << QStringLiteral("no entity %1 in the new model").arg(entityName);
    return nullptr;
  }
  kvp::ManagedObject* copy = context->insertNewObjectForEntityForName(entityName);
  if (!copy) return nullptr;
  const kvp::EntityDescription* newEntity = copy->entity();
  for (const kvp::AttributeDescription* attribute : oldObject->entity()->attributes()) {
    const QString& name = attribute->name();
    const QVariant value = oldObject->primitiveValueForKey(name);
    // Unset values are skipped, so the copy keeps whatever a new object starts with for that
    // attribute.
    if (!value.isValid() || value.isNull()) continue;
    // An attribute that the new model no longer has is dropped with a warning, and the rest of the
    // object is still copied.
    if (!newEntity->attributeNamed(name)) {
      qWarning().noquote() << "MOC:" << QStringLiteral("no attribute %1.%2").arg(entityName, name);
      continue;
    }
    copy->setPrimitiveValueForKey(value, name);
  }
  // The key comes from the old object's ID, because that is what the second pass has at hand when
  // it follows a relationship in the old graph.
  references->insert(oldObject->objectID().URIRepresentation().toString(), copy);
  return copy;
}

void KvCDatabaseMigrationManager::createRelationshipsFromOldObjectToNewObjectWithReferencesInMOC(
    kvp::ManagedObject* oldObject, kvp::ManagedObject* newObject, const References& references,
    kvp::ManagedObjectContext* /*context*/) {
  // Gives null for an old object without a copy, such as one of the skipped entity. Such a target
  // is left out below, and the remaining members are still linked.
  const auto mapped = [&references](const kvp::ManagedObject* old) -> kvp::ManagedObject* {
    return old ? references.value(old->objectID().URIRepresentation().toString()) : nullptr;
  };
  const kvp::EntityDescription* newEntity = newObject->entity();
  for (const kvp::RelationshipDescription* relationship : oldObject->entity()->relationships()) {
    const QString& name = relationship->name();
    if (name == kSkippedRelationshipName) continue;
    const kvp::RelationshipDescription* target = newEntity->relationshipNamed(name);
    // A relationship that changed between to-one and to-many cannot take the old value, which is a
    // single object in one case and a list in the other.
    if (!target || target->isToMany() != relationship->isToMany()) {
      qWarning().noquote() << "MOC:"
                           << QStringLiteral("no relationship %1.%2").arg(newEntity->name(), name);
      continue;
    }
    // Every relationship has an inverse, which the object graph keeps: a pair is set from one
    // side only — the to-one side, unless the to-many side is ordered (its order counts) or both
    // sides are to-many (then from the side whose name sorts first). Setting it from both
    // sides would only repeat the work.
    const kvp::RelationshipDescription* inverse = relationship->inverseRelationship();
    if (relationship->isToMany()) {
      bool setHere = true;
      // An unordered to-many side with a to-one inverse is passed over, as its members set the
      // link themselves. If both sides are to-many and unordered, say accounts and tags, accounts
      // sets it because its name sorts first. The <= also covers a relationship that is its own
      // inverse. An ordered side sets its own list so that the order survives.
      if (inverse && !inverse->isToMany())
        setHere = relationship->isOrdered();
      else if (inverse)
        setHere = relationship->isOrdered() || (!inverse->isOrdered() && name <= inverse->name());
      if (!setHere) continue;
      QList<kvp::ManagedObject*> members;
      for (const kvp::ManagedObject* old : oldObject->relatedObjects(name))
        if (kvp::ManagedObject* member = mapped(old)) members.append(member);
      if (!members.isEmpty())
        newObject->setPrimitiveValueForKey(QVariant::fromValue(members), name);
    } else {
      // Mirror of the rule above: the ordered list on the other side sets this link, and setting
      // it here as well could disturb the order.
      if (inverse && inverse->isToMany() && inverse->isOrdered()) continue;
      if (kvp::ManagedObject* related = mapped(oldObject->relatedObject(name)))
        newObject->setPrimitiveValueForKey(QVariant::fromValue(related), name);
    }
  }
}

// ---- Repairs.

void KvCDatabaseMigrationManager::repairMOC(kvp::ManagedObjectContext* context) {
  KvCDEntityClasses::registerClasses();
  // Gives an empty list when the new model lacks the entity or the fetch fails, so a repair then
  // simply finds nothing to do.
  const auto all = [context](const QString& entity) {
    if (!context->entityForName(entity)) return QList<kvp::ManagedObject*>();
    kvp::FetchRequest request;
    request.setEntityName(entity);
    return context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
  };
  for (kvp::ManagedObject* account : all(QStringLiteral("Account"))) {
    // An account that brought a color along keeps it; the random one fills gaps only.
    if (!account->valueForKey(QStringLiteral("color")).isNull()) continue;
    const KvColor color = KvColor::randomColorWithAlpha(1.0);
    // If the object is not of the typed class, the color's data is written straight to the
    // attribute.
    if (auto* typed = dynamic_cast<KvCDAccount*>(account))
      typed->setColorObject(color);
    else
      account->setValueForKey(color.data(), QStringLiteral("color"));
  }

  // Only prefixes that are set: an empty one would match every provider.
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString servlet = defaults.stringForKey(kRepairServletURLKey);
  const QString gateway = defaults.stringForKey(kRepairGatewayURLKey);
  if (servlet.isEmpty() && gateway.isEmpty()) return;
  for (kvp::ManagedObject* provider : all(QStringLiteral("HBCIProvider"))) {
    const QString url = provider->valueForKey(QStringLiteral("server_url")).toString();
    // The servlet case needs both the bank ID and the prefix, so another bank's provider with the
    // same prefix is left unchanged unless the gateway prefix matches it.
    const bool servletMatch =
        !servlet.isEmpty() &&
        provider->valueForKey(QStringLiteral("bank_id")).toString() == kRepairServletBankID &&
        url.startsWith(servlet);
    const bool gatewayMatch = !gateway.isEmpty() && url.startsWith(gateway);
    if (!servletMatch && !gatewayMatch) continue;
    // The invalid QVariant clears the address, so a provider repaired once no longer matches a
    // prefix.
    provider->setValueForKey(QVariant(), QStringLiteral("server_url"));
    provider->setValueForKey(300, QStringLiteral("version"));
  }
}

// Works below the package's HBCI folder and does nothing if that is missing. A folder that cannot
// be deleted is only logged, since the result of the migration is already settled when this runs.
void KvCDatabaseMigrationManager::deleteOldUPDAndBPDFilesForDatabaseURL(const QUrl& url) {
  const QString hbci = KvCOpenDatabaseManager::databaseHBCIFileURLForDatabaseURL(url).toLocalFile();
  if (!QFileInfo(hbci).isDir()) return;
  for (const QString& name : {QStringLiteral("UPDs"), QStringLiteral("BPDs")}) {
    const QString folder = QDir(hbci).filePath(name);
    if (QFileInfo(folder).isDir() && !kvp::OpenedFolder::removeTreeAtPath(folder))
      qWarning().noquote()
          << QStringLiteral("error: cant delete %1 folder at %2").arg(name, folder);
  }
}
