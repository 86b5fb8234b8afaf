#pragma once

#include "CryptStorePrimerykeyObject.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "RelationshipDescription.h"
#include "StoreError.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class CryptStoreConnection;

namespace kvp {
class ManagedObjectModel;
}

// The mapping of a model onto the store's SQL tables: table and column names, the entity-ID
// table, the creation of all tables and indexes of a new file, and the attributes that share a
// root entity's table. Used on the thread of the store that owns it; holds no lock.
class CryptStoreSchema {
 public:
  static const QString MetadataTable;         // "T_METADATA"
  static const QString PrimaryKeyTable;       // "T_PRIMARYKEY"
  static const QString PKColumn;              // "Z_PK"
  static const QString EntColumn;             // "Z_ENT"
  static const QString VersionColumn;         // "Z_VERSION"
  static const QString NameColumn;            // "Z_NAME"
  static const QString SuperColumn;           // "Z_SUPER"
  static const QString ReflexiveColumn;       // "Z_REFLEXIVE"
  static const QString ReflexiveOrderColumn;  // "Z_ORDER_REFLEXIVE"

  // `connection` is not owned and must outlive the schema.
  CryptStoreSchema(std::shared_ptr<const kvp::ManagedObjectModel> model,
                   const CryptStoreConnection* connection);

  const kvp::ManagedObjectModel& model() const { return *m_model; }
  void setConnection(const CryptStoreConnection* connection) { m_connection = connection; }

  // Names.
  static QString tableNameForEntity(const kvp::EntityDescription* entity);
  static QString sqlAttributeNameForAttributeName(const QString& name);
  static QString sqlRelationNameForRelationName(const QString& name);
  QString sqlRelationDestinationTypeName(const kvp::RelationshipDescription* relationship) const;
  static QString sqlColumnOrderNameForRelationName(const QString& name);
  static QString sqlTypeForAttributeType(kvp::AttributeType type);
  static bool hasSubentities(const kvp::EntityDescription* entity);
  static bool belongsToHierarchy(const kvp::EntityDescription* entity);
  static bool isManyToMany(const kvp::RelationshipDescription* relationship);
  static bool isReflexive(const kvp::RelationshipDescription* relationship);

  // Many-to-many pairs (see the store's file layout).
  QString tableNameForManyToManyRelation(const kvp::RelationshipDescription* relationship) const;
  QString manyToManyRelationColumnNameForRelation(
      const kvp::RelationshipDescription* relationship) const;
  QString manyToManyRelationOrderColumnNameForRelation(
      const kvp::RelationshipDescription* relationship) const;
  bool isRelevantDirectionForManyToManyRelation(
      const kvp::RelationshipDescription* relationship) const;
  const kvp::RelationshipDescription* firstColumnRelation(
      const kvp::RelationshipDescription* relationship) const;
  // Column of the join table that holds the keys of `relationship`'s destination objects:
  // its own column, or Z_REFLEXIVE for a relationship that is its own inverse.
  QString joinColumnOfDestination(const kvp::RelationshipDescription* relationship) const;
  QString joinOrderColumnOfDestination(const kvp::RelationshipDescription* relationship) const;
  // Column that holds the key of the object the relationship starts from (the inverse's column).
  QString joinColumnOfSource(const kvp::RelationshipDescription* relationship) const;

  // Entity IDs (loaded lazily from the file when not built in this life).
  int entityIDForEntity(const kvp::EntityDescription* entity) const;
  QList<int> entityIDsForEntity(const kvp::EntityDescription* entity) const;
  QString entityNameForEntityID(int entityID) const;
  const kvp::EntityDescription* entityForEntityID(int entityID) const;
  const QHash<QString, CryptStorePrimerykeyObject>& primarykeyDict() const;

  // Attributes of the entity's root entity and of all its sub-entities, each name once.
  const QList<const kvp::AttributeDescription*>& allAttributesIncludingSubentitiesForEntity(
      const kvp::EntityDescription* entity) const;
  // Their columns as a fetch selects them, each with ",t0." before it, and Z_VERSION last: made
  // once per entity, not for every fetch (a list searched at every keystroke fetches several
  // times per key).
  const QString& selectedColumnsTextForEntity(const kvp::EntityDescription* entity) const;
  // For each of `columns` (attributes whose columns a statement selected), the attribute of
  // `rowEntity` stored in that column, or null when the row's entity has none. A column
  // belongs to every entity with an attribute of its name: sibling sub-entities that declare
  // equal names share the column, so ownership goes by name and each row's value is read
  // with its own entity's attribute.
  static QList<const kvp::AttributeDescription*> rowAttributesForColumns(
      const kvp::EntityDescription* rowEntity,
      const QList<const kvp::AttributeDescription*>& columns);

  // Building a new file.
  bool buildTablesForCurrentModel(kvp::StoreError* error);
  bool buildPrimaryKeyTableWithEntities(const QList<const kvp::EntityDescription*>& entities,
                                        kvp::StoreError* error);
  bool loadPrimaryKeyTable(kvp::StoreError* error) const;
  // True once the entity-ID table has been built or loaded.
  bool isLoaded() const { return m_loaded; }
  bool createTableForEntity(const kvp::EntityDescription* entity, kvp::StoreError* error);
  QStringList columnNamesWithTypeForEntity(const kvp::EntityDescription* entity) const;
  QStringList indexStatementsForEntity(const kvp::EntityDescription* entity) const;
  bool createTableForManyToManyRelation(const kvp::RelationshipDescription* relationship,
                                        kvp::StoreError* error);

 private:
  bool ensureLoaded(const char* failureLog) const;
  bool runStatement(const QString& sql, kvp::StoreError* error) const;
  bool addPrimaryKeyRow(int entityID, const QString& name, int superID, kvp::StoreError* error);

  std::shared_ptr<const kvp::ManagedObjectModel> m_model;
  const CryptStoreConnection* m_connection = nullptr;  // not owned: the store's connection

  // Loaded or built entity-ID table; mutable because lookups load it on first use.
  mutable bool m_loaded = false;
  mutable QHash<QString, CryptStorePrimerykeyObject> m_primarykeyDict;
  mutable QStringList m_entityIDToNameArray;
  mutable std::vector<const kvp::EntityDescription*> m_entityIDToEntity;
  mutable QHash<QString, QList<const kvp::AttributeDescription*>> m_allAttributesCache;
  mutable QHash<QString, QString> m_selectedColumnsCache;
};
