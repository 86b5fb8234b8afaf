#pragma once

#include "KvError.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>

class KvCOpenDatabaseManager;

namespace kvp {
class DateFormatter;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
}  // namespace kvp

// Brings a package written with an older data model, or holding a store of the older
// generation ("data.kvdata", or its encrypted copy), to the current model before the database
// opens. The whole object graph is copied object by object, by entity and property names, into
// a new store written in a private temporary folder; the new store is then renamed into the
// package and only after that the old store file moves into a backup folder. On every failure
// the package keeps a store that can be read (the old one, or the new one once it is in place),
// and the temporary folder is removed.
//
// Older models are looked up by name among the model resources ("Kavaro4_DataModel",
// "Kavaro4_DataModel_2", "Kavaro4_DataModel_3"); a store whose model is not available fails
// with an error that names the missing model.
//
// One manager runs one migration, synchronously, on the main thread, before any context of the
// database exists.
class KvCDatabaseMigrationManager {
 public:
  // Steps of putting the new store in place; a test makes one fail to see what is left.
  enum class FileStep { None, SetOldStoreAside, MoveNewStoreIn, BackUpOldStore };

  // Settings keys of the server address prefixes that earlier versions stored for two banks
  // and that no longer answer: providers on them lose their address and get version 300.
  // Empty (the default) repairs nothing.
  static const QString kRepairServletURLKey;  // "KvMigrationRepairServletURLPrefix"
  static const QString kRepairGatewayURLKey;  // "KvMigrationRepairGatewayURLPrefix"
  static const QString kRepairServletBankID;  // "20090500"

  static const QString kOlderGenerationStoreName;          // "data.kvdata"
  static const QString kMigrationBackupsFolderName;        // "Migration Backups"
  static const QString kOlderGenerationBackupsFolderName;  // "Verdani 1.0.x Migration Backups"
  static const QString kSkippedEntityName;                 // "RecuringRule"
  static const QString kSkippedRelationshipName;           // "recuring_rule"

  KvCDatabaseMigrationManager();
  ~KvCDatabaseMigrationManager();
  KvCDatabaseMigrationManager(const KvCDatabaseMigrationManager&) = delete;
  KvCDatabaseMigrationManager& operator=(const KvCDatabaseMigrationManager&) = delete;

  // 0 no migration, 1 a migration is needed, 2 the password does not open the store.
  static int needsMigrationForDatabaseContainerURLWithPasswordOpenDatabasemanager(
      const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager);
  static bool doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(const QUrl& url);

  // 0 failed (with "_MIGRATION_FOR_DB_FAILED" in `error`), 1 migrated, 2 wrong password.
  int standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
      const QUrl& url, const QString& password, KvCOpenDatabaseManager* manager, KvErrorPtr* error);

  // Copies the graph of the store at `oldURL` (of `oldModel`) into a new store at `newURL`
  // (of `newModel`, which must not exist yet) and saves it; 1 copied and saved, 0 not.
  int standardMigrationFromModelToNewModelVersionOldURLNewURLOldStoreTypeNewStoreTypeWithPasswordError(
      const std::shared_ptr<const kvp::ManagedObjectModel>& oldModel,
      const std::shared_ptr<const kvp::ManagedObjectModel>& newModel, qint64 newModelVersion,
      const QUrl& oldURL, const QUrl& newURL, const QString& oldStoreType,
      const QString& newStoreType, const QString& password, KvErrorPtr* error);

  // The model that wrote a store with `metadata`; null when none fits. A named model that is
  // not available is noted in `missing` (when given).
  std::shared_ptr<const kvp::ManagedObjectModel> getCorrectObjectModelForMetaData(
      const QVariantMap& metadata, KvErrorPtr* missing = nullptr);
  // The version-1 model the older generation's stores are read with; null when not available.
  std::shared_ptr<const kvp::ManagedObjectModel> oldVerdaniManagedObjectModel(
      KvErrorPtr* missing = nullptr);
  // The model of `name`; null (noted in `missing`) when it is not available.
  std::shared_ptr<const kvp::ManagedObjectModel> modelNamed(const QString& name,
                                                            KvErrorPtr* missing = nullptr) const;

  static QVariantMap standardStoreOptions(const QString& password);

  using References = QHash<QString, kvp::ManagedObject*>;
  kvp::ManagedObject* insertNewManagedObjectWithNameAndCopyFromObjectWithReferencesInMOC(
      const QString& entityName, kvp::ManagedObject* oldObject, References* references,
      kvp::ManagedObjectContext* context);
  void createRelationshipsFromOldObjectToNewObjectWithReferencesInMOC(
      kvp::ManagedObject* oldObject, kvp::ManagedObject* newObject, const References& references,
      kvp::ManagedObjectContext* context);
  static void repairMOC(kvp::ManagedObjectContext* context);
  static void deleteOldUPDAndBPDFilesForDatabaseURL(const QUrl& url);

  // The formatter of the backup folder names ("yyyyMMdd_HH_mm_ss_SSSS", German locale, the
  // system's time zone), made on first use.
  const kvp::DateFormatter& backupDateFormatter();
  // "<package name>#<time stamp>_parts.<package extension>".
  QString backupFolderNameForDatabaseURL(const QUrl& url, const QDateTime& now);

  void setFailingStepForTesting(FileStep step) { m_failingStep = step; }

 private:
  bool putNewStoreInPlace(const QString& newStorePath, const QString& storePath,
                          const QStringList& leaving, const QUrl& package, bool olderGeneration,
                          KvErrorPtr* error);
  QString makeBackupFolder(const QUrl& url, bool olderGeneration);
  bool failsHere(FileStep step) const { return m_failingStep == step; }

  std::unique_ptr<kvp::DateFormatter> m_backupDateFormatter;
  FileStep m_failingStep = FileStep::None;
};
