#pragma once

#include "IncrementalStore.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <memory>
#include <vector>

namespace kvp {

// A store that reads, and never writes, an SQLite file in the plain table layout of the
// desktop platform's object store, as older databases were kept:
//  - one table "Z" + the upper-cased name per root entity; sub-entities share their root's
//    table and are told apart by the column "Z_ENT" (numbers named in "Z_PRIMARYKEY": Z_ENT,
//    Z_NAME); the key column is "Z_PK";
//  - a column "Z" + the upper-cased name per attribute and per to-one relationship (the
//    destination's Z_PK);
//  - to-many relationships through their to-one inverse, or, without one, through a join
//    table "Z_" + the upper-cased relationship name with the columns Z_SOURCE and Z_TARGET;
//  - metadata: a binary property list in "Z_METADATA"."Z_PLIST";
//  - dates in seconds since 2001-01-01 00:00 UTC.
// The file is opened with SQLITE_OPEN_READONLY and read whole when the store is added. Data
// from outside is taken defensively: a missing table or column, a value of the wrong type and
// a key that names no row read as no value; rows of an unknown entity number are skipped.
//
// Threads: used from the thread of its coordinator's context (the coordinator serialises).
class FetchRequest;

class SQLiteReadOnlyStore final : public IncrementalStore {
 public:
  static const QString StoreType;  // "SQLiteReadOnly"
  static void registerType();

  SQLiteReadOnlyStore(PersistentStoreCoordinator* coordinator, const QString& configurationName,
                      const QUrl& url, const QVariantMap& options);
  ~SQLiteReadOnlyStore() override;

  // The metadata dictionary of the store file at `path` without adding a store; nullopt with
  // an error when the file cannot be opened or has no readable metadata.
  static std::optional<QVariantMap> metadataForStoreAtPath(const QString& path,
                                                           StoreError* error = nullptr);
  // The names of the tables of the store file at `path` (empty when it cannot be read).
  static QSet<QString> tableNamesOfStoreAtPath(const QString& path);
  // True when the file holds the table of every root entity of `model` that is not abstract
  // or has concrete sub-entities.
  static bool isModelCompatibleWithStoreAtPath(const ManagedObjectModel& model,
                                               const QString& path);
  static QString tableNameForEntity(const QString& entityName);       // "Z" + upper case
  static QString columnNameForProperty(const QString& propertyName);  // "Z" + upper case

  bool loadMetadata(StoreError* error) override;
  bool executeRequest(const PersistentStoreRequest& request, ManagedObjectContext* context,
                      StoreRequestResult* result, StoreError* error) override;
  std::optional<IncrementalStoreNode> newValuesForObjectWithID(const ObjectID& objectID,
                                                               ManagedObjectContext* context,
                                                               StoreError* error) override;
  std::optional<QList<ObjectID>> newValueForRelationship(
      const RelationshipDescription* relationship, const ObjectID& objectID,
      ManagedObjectContext* context, StoreError* error) override;
  std::optional<QList<ObjectID>> obtainPermanentIDsForObjects(const QList<ManagedObject*>& objects,
                                                              StoreError* error) override;

  // A related row: its key and its own entity.
  struct Ref {
    qint64 key = 0;
    const EntityDescription* entity = nullptr;
  };
  // Values by property index of the row's entity.
  struct Row {
    const EntityDescription* entity = nullptr;
    std::vector<QVariant> values;
    std::vector<QList<Ref>> related;
  };

 private:
  struct Data;
  bool readAll(StoreError* error);
  bool fetch(const FetchRequest& request, StoreRequestResult* result, StoreError* error);
  const Row* row(const ObjectID& id) const;

  std::unique_ptr<Data> m_data;
};

}  // namespace kvp
