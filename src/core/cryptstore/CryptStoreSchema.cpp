/*
 * Translates a managed object model into SQLite names and creates the tables of a new store.
 * Entities are numbered in a table of their own, which is filled and loaded back before other
 * tables are created, because join tables and type columns carry these numbers in their names.
 * Lookups load the numbers on first use, so const methods may run a query and fill members. A
 * hierarchy shares its root's table, so columns, indexes and attributes are gathered over the
 * whole family. Names must stay stable, or existing stores no longer match them.
 */
#include "CryptStoreSchema.h"

#include "CryptStoreConnection.h"
#include "CryptStoreError.h"

#include "ManagedObjectModel.h"

#include <sqlite3.h>

#include <QtCore/QDebug>
#include <QtCore/QSet>

#include <functional>

using kvp::AttributeDescription;
using kvp::AttributeType;
using kvp::EntityDescription;
using kvp::RelationshipDescription;
using kvp::StoreError;

// These names are written into the store file; changing one makes the tables of existing stores
// unreachable under the new name.
const QString CryptStoreSchema::MetadataTable = QStringLiteral("T_METADATA");
const QString CryptStoreSchema::PrimaryKeyTable = QStringLiteral("T_PRIMARYKEY");
const QString CryptStoreSchema::PKColumn = QStringLiteral("Z_PK");
const QString CryptStoreSchema::EntColumn = QStringLiteral("Z_ENT");
const QString CryptStoreSchema::VersionColumn = QStringLiteral("Z_VERSION");
const QString CryptStoreSchema::NameColumn = QStringLiteral("Z_NAME");
const QString CryptStoreSchema::SuperColumn = QStringLiteral("Z_SUPER");
const QString CryptStoreSchema::ReflexiveColumn = QStringLiteral("Z_REFLEXIVE");
const QString CryptStoreSchema::ReflexiveOrderColumn = QStringLiteral("Z_ORDER_REFLEXIVE");

// Runs no query; the entity numbers are read at the first lookup that needs them, and the
// connection is used again for that.
CryptStoreSchema::CryptStoreSchema(std::shared_ptr<const kvp::ManagedObjectModel> model,
                                   const CryptStoreConnection* connection)
    : m_model(std::move(model)), m_connection(connection) {}

// --- names -------------------------------------------------------------------------------------

QString CryptStoreSchema::tableNameForEntity(const EntityDescription* entity) {
  // Sub-entities resolve to their root, so a Cat below Animal lives in TE_ANIMAL. Names are
  // upper-cased, and root entities whose names differ only in case would ask for the same table.
  return QStringLiteral("TE_%1").arg(entity->rootEntity()->name().toUpper());
}

// The prefix keeps attributes apart from relationships: an attribute "title" becomes ZTITLE, a
// relationship "title" becomes RTITLE.
QString CryptStoreSchema::sqlAttributeNameForAttributeName(const QString& name) {
  return QLatin1Char('Z') + name.toUpper();
}

QString CryptStoreSchema::sqlRelationNameForRelationName(const QString& name) {
  return QLatin1Char('R') + name.toUpper();
}

// Carries the number of the declared destination entity, so it needs the loaded entity table: a
// relationship "owner" to entity 4 gives R4_OWNER. The column exists only beside a to-one
// relationship whose destination has sub-entities.
QString CryptStoreSchema::sqlRelationDestinationTypeName(
    const RelationshipDescription* relationship) const {
  return QStringLiteral("R%1_%2")
      .arg(entityIDForEntity(relationship->destinationEntity()))
      .arg(relationship->name().toUpper());
}

// Takes the name of the to-one side. A member with the to-one relationship "folder" keeps its
// place in the folder's ordered list in R_ORDER_FOLDER.
QString CryptStoreSchema::sqlColumnOrderNameForRelationName(const QString& name) {
  return QStringLiteral("R_ORDER_%1").arg(name.toUpper());
}

// An empty result means that the attribute is not stored. Table creation, indexing, inserts and
// updates all test for it, and they must agree, or a statement would name a column that the table
// lacks.
QString CryptStoreSchema::sqlTypeForAttributeType(AttributeType type) {
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
      return QStringLiteral("INTEGER");
    case AttributeType::Decimal:
      return QStringLiteral("DECIMAL");
    case AttributeType::Double:
    case AttributeType::Float:
      return QStringLiteral("FLOAT");
    case AttributeType::String:
      return QStringLiteral("VARCHAR");
    case AttributeType::Date:
      return QStringLiteral("TIMESTAMP");
    case AttributeType::Binary:
      return QStringLiteral("BLOB");
  }
  return {};
}

// Accepts null, so the destination of a relationship can be passed without a check.
bool CryptStoreSchema::hasSubentities(const EntityDescription* entity) {
  return entity && !entity->subentities().isEmpty();
}

// Rows of such entities carry their entity ID, since the table name alone no longer tells the
// entity. Unlike hasSubentities, this needs a non-null entity.
bool CryptStoreSchema::belongsToHierarchy(const EntityDescription* entity) {
  return entity->superentity() != nullptr || hasSubentities(entity);
}

// False without an inverse, so a one-way to-many relationship does not count as many-to-many.
bool CryptStoreSchema::isManyToMany(const RelationshipDescription* relationship) {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  return relationship->isToMany() && inverse && inverse->isToMany();
}

// True for a relationship that is its own inverse, such as "friends" between persons. Both columns
// of its join table would then get the same name, which is why one of them uses the fixed
// reflexive name.
bool CryptStoreSchema::isReflexive(const RelationshipDescription* relationship) {
  return relationship->inverseRelationship() == relationship;
}

// --- many-to-many pairs ------------------------------------------------------------------------

namespace {

// Case-insensitive order of the upper-cased names.
int compareNames(const QString& a, const QString& b) {
  return QString::compare(a.toUpper(), b.toUpper(), Qt::CaseInsensitive);
}

}  // namespace

// Both directions must arrive at the same name. The lower entity ID decides: "tags" of entity 2
// with the inverse "notes" of entity 5 gives R_2TAGS from either side. Within one entity the name
// that sorts last decides, so "children" and "parents" of entity 3 give R_3PARENTS. Empty means
// that there is no inverse or that an entity has no number.
QString CryptStoreSchema::tableNameForManyToManyRelation(
    const RelationshipDescription* relationship) const {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  if (!inverse) return {};
  const int a = entityIDForEntity(relationship->entity());
  const int b = entityIDForEntity(inverse->entity());
  if (a <= 0 || b <= 0) return {};
  if (a < b) return QStringLiteral("R_%1%2").arg(a).arg(relationship->name().toUpper());
  if (b < a) return QStringLiteral("R_%1%2").arg(b).arg(inverse->name().toUpper());
  const QString greater = compareNames(relationship->name(), inverse->name()) >= 0
                              ? relationship->name()
                              : inverse->name();
  return QStringLiteral("R_%1%2").arg(a).arg(greater.toUpper());
}

// Holds the keys of the objects the relationship points to, hence the number of the inverse's
// entity. For "tags" of entity 2 and "notes" of entity 5, the tag keys are in R_5TAGS and the note
// keys in R_2NOTES.
QString CryptStoreSchema::manyToManyRelationColumnNameForRelation(
    const RelationshipDescription* relationship) const {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  if (!inverse) return {};
  return QStringLiteral("R_%1%2")
      .arg(entityIDForEntity(inverse->entity()))
      .arg(relationship->name().toUpper());
}

// Holds the place of the destination object in the source object's list, so an ordered "tags" uses
// R_ORDER_5TAGS beside R_5TAGS. Each direction has its own order column, as both lists may be
// ordered independently.
QString CryptStoreSchema::manyToManyRelationOrderColumnNameForRelation(
    const RelationshipDescription* relationship) const {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  if (!inverse) return {};
  return QStringLiteral("R_ORDER_%1%2")
      .arg(entityIDForEntity(inverse->entity()))
      .arg(relationship->name().toUpper());
}

// Picks the side that writes the join rows: the lower entity ID or, within one entity, the name
// that sorts first. A reflexive relationship compares equal to itself and therefore owns its rows.
// With "tags" of entity 2 and "notes" of entity 5, "tags" is the owner.
bool CryptStoreSchema::isRelevantDirectionForManyToManyRelation(
    const RelationshipDescription* relationship) const {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  if (!inverse) return false;
  const int a = entityIDForEntity(relationship->entity());
  const int b = entityIDForEntity(inverse->entity());
  if (a != b) return a < b;
  return compareNames(relationship->name(), inverse->name()) <= 0;
}

// Picks the relationship whose column leads the join table and its primary key. Between different
// entities it is the one declared on the higher ID: for "tags" of entity 2 and "notes" of entity 5
// that is "notes", so R_2NOTES leads, the column the writer searches by when it looks up or
// deletes the links of an owning object.
const RelationshipDescription* CryptStoreSchema::firstColumnRelation(
    const RelationshipDescription* relationship) const {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  if (!inverse || inverse == relationship) return relationship;
  const int a = entityIDForEntity(relationship->entity());
  const int b = entityIDForEntity(inverse->entity());
  if (a != b) return a > b ? relationship : inverse;
  return compareNames(relationship->name(), inverse->name()) <= 0 ? relationship : inverse;
}

QString CryptStoreSchema::joinColumnOfDestination(
    const RelationshipDescription* relationship) const {
  return isReflexive(relationship) ? ReflexiveColumn
                                   : manyToManyRelationColumnNameForRelation(relationship);
}

QString CryptStoreSchema::joinOrderColumnOfDestination(
    const RelationshipDescription* relationship) const {
  return isReflexive(relationship) ? ReflexiveOrderColumn
                                   : manyToManyRelationOrderColumnNameForRelation(relationship);
}

// The keys of the source are what the inverse points to, so this is the inverse's column. The
// inverse must exist. For a reflexive relationship it is the relationship's own column, while the
// destination uses the reflexive one.
QString CryptStoreSchema::joinColumnOfSource(const RelationshipDescription* relationship) const {
  return manyToManyRelationColumnNameForRelation(relationship->inverseRelationship());
}

// --- entity IDs --------------------------------------------------------------------------------

bool CryptStoreSchema::ensureLoaded(const char* failureLog) const {
  // A failed load is only logged and not remembered, so the next lookup tries again. `failureLog`
  // needs a %1 for the error text.
  if (m_loaded) return true;
  StoreError error;
  if (loadPrimaryKeyTable(&error)) return true;
  qWarning().noquote() << QString::fromLatin1(failureLog).arg(error.localizedDescription());
  return false;
}

// Returns 0 for a null entity, a failed load and a name that is not in the table alike. Real IDs
// start at 1, so callers test for less than 1.
int CryptStoreSchema::entityIDForEntity(const EntityDescription* entity) const {
  if (!entity || !ensureLoaded("error loading PrimaryKeyTabel: %1")) return 0;
  const auto found = m_primarykeyDict.constFind(entity->name());
  return found == m_primarykeyDict.constEnd() ? 0 : found->entityID;
}

// The entity itself comes first, followed by all its sub-entities. Unlike the single lookup, this
// needs a non-null entity, and an entity without a number adds a 0.
QList<int> CryptStoreSchema::entityIDsForEntity(const EntityDescription* entity) const {
  QList<int> ids{entityIDForEntity(entity)};
  for (const EntityDescription* sub : entity->allSubentities()) ids.append(entityIDForEntity(sub));
  return ids;
}

// IDs count from 1 and the list from 0, so ID 1 is element 0; the range check comes before the
// subtraction and turns other IDs into an empty name.
QString CryptStoreSchema::entityNameForEntityID(int entityID) const {
  if (!ensureLoaded("error loading PrimaryKeyTabel: %1")) return {};
  if (entityID < 1 || entityID > m_entityIDToNameArray.size()) return {};
  return m_entityIDToNameArray.at(entityID - 1);
}

const EntityDescription* CryptStoreSchema::entityForEntityID(int entityID) const {
  if (!ensureLoaded("error loading PrimaryKeyTabel: %1")) return nullptr;
  if (entityID < 1 || size_t(entityID) > m_entityIDToEntity.size()) return nullptr;
  return m_entityIDToEntity[size_t(entityID - 1)];
}

// After a failed load the caller gets the dictionary as it stands, with no sign of the failure
// other than the log.
const QHash<QString, CryptStorePrimerykeyObject>& CryptStoreSchema::primarykeyDict() const {
  ensureLoaded("error loading primery keys: %1");
  return m_primarykeyDict;
}

// Gives the attributes of the whole family, whichever member is asked for, since one query on the
// shared table can return rows of different entities. A name keeps its first position even when a
// later attribute replaces it: a root with "name" and sub-entities with "color" and with "color"
// and "weight" give name, color, weight, where color is the second sub-entity's.
const QList<const AttributeDescription*>&
CryptStoreSchema::allAttributesIncludingSubentitiesForEntity(
    const EntityDescription* entity) const {
  auto cached = m_allAttributesCache.find(entity->name());
  if (cached != m_allAttributesCache.end()) return *cached;
  const EntityDescription* root = entity->rootEntity();
  QList<const EntityDescription*> family{root};
  family.append(root->allSubentities());
  QList<const AttributeDescription*> attributes;
  QHash<QString, qsizetype> positions;
  for (const EntityDescription* member : family) {
    for (const AttributeDescription* attribute : member->attributes()) {
      const auto position = positions.constFind(attribute->name());
      if (position != positions.constEnd()) {
        attributes[*position] = attribute;  // a later sub-entity overwrites an equal name
      } else {
        positions.insert(attribute->name(), attributes.size());
        attributes.append(attribute);
      }
    }
  }
  return *m_allAttributesCache.insert(entity->name(), attributes);
}

// The text starts with a comma because it continues a column list, and the query must give the
// table the alias t0. An attribute "name" gives ",t0.ZNAME,t0.Z_VERSION". Columns follow
// allAttributesIncludingSubentitiesForEntity, with the version last, so values can be matched by
// position.
const QString& CryptStoreSchema::selectedColumnsTextForEntity(
    const EntityDescription* entity) const {
  auto cached = m_selectedColumnsCache.constFind(entity->name());
  if (cached != m_selectedColumnsCache.cend()) return *cached;
  QString columns;
  for (const AttributeDescription* attribute : allAttributesIncludingSubentitiesForEntity(entity))
    columns += QStringLiteral(",t0.") + sqlAttributeNameForAttributeName(attribute->name());
  columns += QStringLiteral(",t0.") + VersionColumn;
  return *m_selectedColumnsCache.insert(entity->name(), columns);
}

// The result has one entry for each column, in the same order. Null marks a column that belongs to
// another member of the family or is not stored. Looking up by name matters because the attribute
// in `columns` may come from a sibling entity with a different type.
QList<const AttributeDescription*> CryptStoreSchema::rowAttributesForColumns(
    const EntityDescription* rowEntity, const QList<const AttributeDescription*>& columns) {
  QList<const AttributeDescription*> own;
  own.reserve(columns.size());
  for (const AttributeDescription* column : columns) {
    const AttributeDescription* attribute = rowEntity->attributeNamed(column->name());
    own.append(attribute && !sqlTypeForAttributeType(attribute->attributeType()).isEmpty()
                   ? attribute
                   : nullptr);
  }
  return own;
}

// --- building ----------------------------------------------------------------------------------

bool CryptStoreSchema::runStatement(const QString& sql, StoreError* error) const {
  if (m_connection->execute(sql)) return true;
  CryptStoreError::report(error, CryptStoreError::sqliteError(*m_connection));
  return false;
}

// The order of the steps is fixed: join table names need the entity numbers that the first step
// loads. Nothing is rolled back here, so after a failure the tables created so far remain unless
// the caller undoes them.
bool CryptStoreSchema::buildTablesForCurrentModel(StoreError* error) {
  const QList<const EntityDescription*>& entities = m_model->entities();
  // Kept apart from `error` so that the reason can at least be logged when the caller passes null.
  StoreError buildError;
  if (!buildPrimaryKeyTableWithEntities(entities, &buildError)) {
    if (error)
      CryptStoreError::report(error, buildError);
    else
      qWarning().noquote()
          << QStringLiteral("error building entities: %1").arg(buildError.localizedDescription());
    return false;
  }
  for (const EntityDescription* entity : entities) {
    if (!createTableForEntity(entity, error)) return false;
  }
  for (const EntityDescription* entity : entities) {
    for (const RelationshipDescription* relationship : entity->relationships()) {
      // Inherited relationships are created with the entity that declares them.
      if (relationship->entity() != entity || !isManyToMany(relationship)) continue;
      if (!createTableForManyToManyRelation(relationship, error)) return false;
    }
  }
  return true;
}

bool CryptStoreSchema::addPrimaryKeyRow(int entityID, const QString& name, int superID,
                                        StoreError* error) {
  // ID 0 stands for an unknown entity in the lookups, so it must not become a row.
  if (entityID == 0 || name.isEmpty()) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("entity configuration invalid")));
    return false;
  }
  CryptStoreStatement statement =
      m_connection->prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?);")
                                .arg(PrimaryKeyTable, EntColumn, NameColumn, SuperColumn));
  if (statement.isValid()) {
    statement.bindInt64(1, entityID);
    statement.bindText(2, name);
    statement.bindInt64(3, superID);
    const int result = statement.step();
    // The step result was saved beforehand because finalize ends the statement; the row counts as
    // written only when both succeeded.
    if (statement.finalize() == SQLITE_OK && result == SQLITE_DONE) return true;
  }
  CryptStoreError::report(error, CryptStoreError::sqliteError(*m_connection));
  return false;
}

bool CryptStoreSchema::buildPrimaryKeyTableWithEntities(
    const QList<const EntityDescription*>& entities, StoreError* error) {
  if (entities.isEmpty()) return false;
  if (!runStatement(
          QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY ASC, %3 VARCHAR, %4 INTEGER);")
              .arg(PrimaryKeyTable, EntColumn, NameColumn, SuperColumn),
          error))
    return false;

  // The numbers must run from 1 without gaps, because loadPrimaryKeyTable uses them as list
  // positions and refuses a hole. An entity without a name is skipped before it takes a number.
  int nextID = 1;
  // Roots without sub-entities first, then each root with sub-entities followed by its
  // sub-entities, depth first.
  for (const EntityDescription* entity : entities) {
    if (entity->superentity() || hasSubentities(entity) || entity->name().isEmpty()) continue;
    if (!addPrimaryKeyRow(nextID++, entity->name(), 0, error)) return false;
  }
  // A std::function, since the lambda has to call itself. Suppose Note has no sub-entities, Animal
  // has Cat and Dog, and Cat has Kitten: Note gets 1, Animal 2, Cat 3, Kitten 4 and Dog 5, with
  // the parents 0, 0, 2, 3 and 2. The sub-entities of an unnamed entity are skipped with it.
  const std::function<bool(const EntityDescription*, int)> addSubentities =
      [&](const EntityDescription* parent, int parentID) {
        for (const EntityDescription* sub : parent->subentities()) {
          if (sub->name().isEmpty()) continue;
          const int id = nextID++;
          if (!addPrimaryKeyRow(id, sub->name(), parentID, error) || !addSubentities(sub, id))
            return false;
        }
        return true;
      };
  for (const EntityDescription* entity : entities) {
    if (entity->superentity() || !hasSubentities(entity) || entity->name().isEmpty()) continue;
    const int id = nextID++;
    if (!addPrimaryKeyRow(id, entity->name(), 0, error) || !addSubentities(entity, id))
      return false;
  }
  // Reads the rows back instead of filling the maps directly, so a new store and a reopened one
  // take their numbers from the same place.
  return loadPrimaryKeyTable(error);
}

// Collects into local containers and replaces the members only after the last row, so a failed
// load leaves the earlier state as it was.
bool CryptStoreSchema::loadPrimaryKeyTable(StoreError* error) const {
  CryptStoreStatement statement =
      m_connection->prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1 ASC;")
                                .arg(EntColumn, NameColumn, SuperColumn, PrimaryKeyTable));
  if (!statement.isValid()) {
    CryptStoreError::report(error, CryptStoreError::sqliteError(*m_connection));
    return false;
  }
  QHash<QString, CryptStorePrimerykeyObject> dict;
  QStringList names;
  int rowCount = 0;
  int stepResult = SQLITE_DONE;
  while ((stepResult = statement.step()) == SQLITE_ROW) {
    ++rowCount;
    CryptStorePrimerykeyObject row;
    const qint64 id = statement.columnInt64(0);
    if (id >= 1) row.entityID = int(id);
    const QString name = statement.isNull(1) ? QString() : statement.columnText(1);
    if (!name.isEmpty()) {
      // A named row must continue the list without a gap. With IDs 1, 2 and 4 the third row finds
      // two names, expects 3 and is refused. A row without a name adds nothing to the list, so a
      // named row after it fails in the same way.
      if (row.entityID != names.size() + 1) {
        qWarning().noquote() << QStringLiteral("Error: PrimeryKeyTable entityID missing");
        CryptStoreError::report(
            error, CryptStoreError::withDescription(
                       QStringLiteral("PrimeryKeyTable entityID %1 missing").arg(rowCount)));
        return false;
      }
      names.append(name);
      row.name = name;
    }
    const qint64 superID = statement.columnInt64(2);
    if (superID >= 0) row.superEntityID = int(superID);
    if (!name.isEmpty() && row.entityID > 0) dict.insert(name, row);
  }
  // Leaving the loop does not prove success, because an error ends it as well; only SQLITE_DONE
  // means that all rows were read.
  if (statement.finalize() != SQLITE_OK || stepResult != SQLITE_DONE) {
    CryptStoreError::report(error, CryptStoreError::sqliteError(*m_connection));
    return false;
  }
  m_primarykeyDict = dict;
  m_entityIDToNameArray = names;
  // Resolved once: a fetch asks for the entity of every row it reads.
  m_entityIDToEntity.assign(size_t(names.size()), nullptr);
  for (qsizetype i = 0; i < names.size(); ++i)
    if (!names[i].isEmpty()) m_entityIDToEntity[size_t(i)] = m_model->entityNamed(names[i]);
  m_loaded = true;
  return true;
}

// Describes the root's table even when a sub-entity is passed. The columns must cover what
// CryptStoreSaveWriter names in its inserts and updates: the entity ID for hierarchies, the type
// column beside a to-one relationship, and the place of a member in an ordered list.
QStringList CryptStoreSchema::columnNamesWithTypeForEntity(const EntityDescription* entity) const {
  const EntityDescription* root = entity->rootEntity();
  QStringList columns{QStringLiteral("%1 INTEGER PRIMARY KEY").arg(PKColumn)};
  if (hasSubentities(root)) columns.append(QStringLiteral("%1 INTEGER").arg(EntColumn));
  columns.append(QStringLiteral("%1 INTEGER").arg(VersionColumn));

  // A property can turn up more than once in a family, through inheritance or under the same name
  // in two sub-entities, and SQLite rejects a repeated column. The first one found sets the column
  // type.
  QSet<QString> seenColumns;
  const auto addColumn = [&](const QString& name, const QString& type) {
    if (seenColumns.contains(name)) return;
    seenColumns.insert(name);
    columns.append(QStringLiteral("%1 %2").arg(name, type));
  };
  QList<const EntityDescription*> family{root};
  family.append(root->allSubentities());
  for (const EntityDescription* member : family) {
    for (const kvp::PropertyDescription* property : member->properties()) {
      if (property->isAttribute()) {
        const auto* attribute = static_cast<const AttributeDescription*>(property);
        const QString type = sqlTypeForAttributeType(attribute->attributeType());
        if (!type.isEmpty()) addColumn(sqlAttributeNameForAttributeName(attribute->name()), type);
        continue;
      }
      const auto* relationship = static_cast<const RelationshipDescription*>(property);
      // A to-many relationship has no column here: its links are in the members' rows or in a join
      // table.
      if (relationship->isToMany()) continue;
      addColumn(sqlRelationNameForRelationName(relationship->name()), QStringLiteral("INTEGER"));
      if (hasSubentities(relationship->destinationEntity()))
        addColumn(sqlRelationDestinationTypeName(relationship), QStringLiteral("INTEGER"));
      const RelationshipDescription* inverse = relationship->inverseRelationship();
      if (inverse && inverse->isToMany() && inverse->isOrdered())
        addColumn(sqlColumnOrderNameForRelationName(relationship->name()),
                  QStringLiteral("INTEGER"));
    }
  }
  return columns;
}

// Covers every to-one relationship, whose column is what leads from an owner to its members, but
// only those attributes that are marked as indexed and have a column.
QStringList CryptStoreSchema::indexStatementsForEntity(const EntityDescription* entity) const {
  const EntityDescription* root = entity->rootEntity();
  const QString table = tableNameForEntity(root);
  QStringList statements;
  const auto addIndex = [&](const QString& column) {
    const QString sql = QStringLiteral("CREATE INDEX %1_%2_INDEX ON %1 (%2)").arg(table, column);
    // Properties found repeatedly in the family would give the same statement twice, and the
    // second CREATE INDEX would fail because the name is taken.
    if (!statements.contains(sql)) statements.append(sql);
  };
  QList<const EntityDescription*> family{root};
  family.append(root->allSubentities());
  for (const EntityDescription* member : family) {
    for (const kvp::PropertyDescription* property : member->properties()) {
      if (property->isAttribute()) {
        const auto* attribute = static_cast<const AttributeDescription*>(property);
        if (attribute->isIndexed() &&
            !sqlTypeForAttributeType(attribute->attributeType()).isEmpty())
          addIndex(sqlAttributeNameForAttributeName(attribute->name()));
      } else if (!static_cast<const RelationshipDescription*>(property)->isToMany()) {
        addIndex(sqlRelationNameForRelationName(property->name()));
      }
    }
  }
  if (hasSubentities(root)) addIndex(EntColumn);
  return statements;
}

bool CryptStoreSchema::createTableForEntity(const EntityDescription* entity, StoreError* error) {
  // Checked before the return for sub-entities, so their relationships are tested too even though
  // they get no table of their own. The naming and order code relies on an inverse being there.
  for (const RelationshipDescription* relationship : entity->relationships()) {
    if (!relationship->inverseRelationship()) {
      CryptStoreError::report(
          error,
          CryptStoreError::withDescription(
              QStringLiteral("Entity %1 has no invers relationship for relation %2. Relationships "
                             "without a defined inverse are not supported.")
                  .arg(entity->name(), relationship->name())));
      return false;
    }
  }
  if (entity->superentity()) return true;  // sub-entities live in their root entity's table
  const QString table = tableNameForEntity(entity);
  bool exists = false;
  // The return value tells whether the question could be answered, `exists` what the answer is;
  // the two lead to different errors.
  if (!m_connection->hasTable(table, &exists)) {
    CryptStoreError::report(error, CryptStoreError::sqliteError(*m_connection));
    return false;
  }
  // An existing table is refused, not reused. Root entities named "Note" and "NOTE" also end here,
  // since both map to TE_NOTE.
  if (exists) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("sql table with name %1 already exists").arg(table)));
    return false;
  }
  if (!runStatement(
          QStringLiteral("CREATE TABLE %1 (%2);")
              .arg(table, columnNamesWithTypeForEntity(entity).join(QStringLiteral(", "))),
          error))
    return false;
  for (const QString& sql : indexStatementsForEntity(entity)) {
    if (!runStatement(sql, error)) return false;
  }
  return true;
}

// Called for both directions of a pair, of which one creates the table and the other returns true
// without doing anything.
bool CryptStoreSchema::createTableForManyToManyRelation(const RelationshipDescription* relationship,
                                                        StoreError* error) {
  const RelationshipDescription* inverse = relationship->inverseRelationship();
  const QString table = inverse ? tableNameForManyToManyRelation(relationship) : QString();
  if (!inverse || !relationship->isToMany() || !inverse->isToMany() || table.isEmpty()) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(QStringLiteral("error creating manytomay Table")));
    return false;
  }
  // If the inverse names a different relationship as its own inverse, the two do not form a pair,
  // and no table is made from this side.
  if (inverse->inverseRelationship() != relationship) return true;
  const RelationshipDescription* first = firstColumnRelation(relationship);
  const bool reflexive = isReflexive(relationship);
  // For "tags" of entity 2 and "notes" of entity 5, the call for "tags" stops here and the call
  // for "notes" creates R_2TAGS.
  if (first == inverse && !reflexive) return true;  // created while the inverse is processed
  const RelationshipDescription* second =
      reflexive ? relationship : (first == relationship ? inverse : relationship);

  const QString firstColumn = manyToManyRelationColumnNameForRelation(first);
  const QString secondColumn =
      reflexive ? ReflexiveColumn : manyToManyRelationColumnNameForRelation(second);
  // A direction has an order column only if it is ordered; updateOrderIndexFor writes to the same
  // names.
  const QString firstOrder =
      first->isOrdered()
          ? QStringLiteral(", %1 INTEGER").arg(manyToManyRelationOrderColumnNameForRelation(first))
          : QString();
  const QString secondOrder =
      second->isOrdered()
          ? QStringLiteral(", %1 INTEGER")
                .arg(reflexive ? ReflexiveOrderColumn
                               : manyToManyRelationOrderColumnNameForRelation(second))
          : QString();
  // With only "tags" ordered, the example gives R_2TAGS with R_2NOTES, R_5TAGS and R_ORDER_5TAGS.
  // The primary key over both key columns allows a link once, which the writer's INSERT OR REPLACE
  // depends on.
  return runStatement(
      QStringLiteral("CREATE TABLE %1 (%2 INTEGER, %3 INTEGER%4%5, PRIMARY KEY (%2, %3));")
          .arg(table, firstColumn, secondColumn, firstOrder, secondOrder),
      error);
}
