/*
 * Turns the changes of managed objects into INSERT, UPDATE and DELETE statements on a SQLite
 * connection. Rows come first, then the join rows of many-to-many pairs, and ordered many-to-many
 * lists are numbered last, because that numbering is an UPDATE of a join row that must exist.
 * Prepared statements are shared through one cache, and per-entity plans save working out the
 * columns for each object. The first failure ends a call with false and leaves earlier writes to
 * the surrounding transaction. New objects must be inserted before an updated owner numbers them,
 * since an UPDATE of a missing row reports no error.
 */
#include "CryptStoreSaveWriter.h"

#include "CryptStoreConnection.h"
#include "CryptStoreError.h"
#include "CryptStoreSchema.h"
#include "CryptStoreStatement.h"
#include "CryptStoreValueCoder.h"

#include "EntityDescription.h"
#include "ManagedObject.h"

#include <sqlite3.h>

#include <QtCore/QSet>

using kvp::EntityDescription;
using kvp::ManagedObject;
using kvp::PropertyDescription;
using kvp::RelationshipDescription;
using kvp::StoreError;

namespace {

// A temporary ID has no row key and yields 0, so objects need permanent IDs before their rows,
// join rows or places are written.
qint64 keyOf(const ManagedObject* object) {
  const kvp::ObjectID& id = object->objectID();
  return id.isTemporaryID() ? 0 : id.referenceObject();
}

// Accepts either side of a pair; joinPlansFor narrows this to the owning side, so true may still
// lead to no join statement.
bool hasManyToManyRelationship(const EntityDescription* entity) {
  for (const RelationshipDescription* relationship : entity->relationships()) {
    if (CryptStoreSchema::isManyToMany(relationship)) return true;
  }
  return false;
}

}  // namespace

CryptStoreSaveWriter::CryptStoreSaveWriter(const CryptStoreConnection& connection,
                                           const CryptStoreSchema& schema,
                                           const CryptStoreValueCoder& coder)
    : m_connection(connection), m_schema(schema), m_coder(coder) {}

// Defined here because the header only forward-declares CryptStoreStatement, and destroying the
// unique_ptr values needs the complete type.
CryptStoreSaveWriter::~CryptStoreSaveWriter() = default;

// A step can fail without leaving an error on the connection; the general text makes sure the
// caller still gets one.
void CryptStoreSaveWriter::reportSQLiteError(StoreError* error) const {
  StoreError sqliteError = CryptStoreError::sqliteError(m_connection);
  if (sqliteError.isNull())
    sqliteError = CryptStoreError::withDescription(QStringLiteral("statement of the save failed"));
  CryptStoreError::report(error, sqliteError);
}

// Equal SQL text means the same statement, so one use must be finished before the next one binds.
// The map holds unique_ptr values, which keeps returned pointers valid while it grows; InsertPlan
// relies on that. A text that fails to prepare is not stored and gives null, which run turns into
// an error.
CryptStoreStatement* CryptStoreSaveWriter::statementFor(const QString& sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) return found->second.get();
  auto statement = std::make_unique<CryptStoreStatement>(m_connection.prepare(sql));
  if (!statement->isValid()) return nullptr;
  return m_statements.emplace(sql, std::move(statement)).first->second.get();
}

// Accepts null, so the result of statementFor can be passed straight in. Result rows are stepped
// over and dropped; a query whose rows matter has to be stepped by hand, as
// updateManyToManyRelationsForObject does.
template <typename Bind>
bool CryptStoreSaveWriter::run(CryptStoreStatement* statement, const Bind& bind,
                               StoreError* error) {
  if (!statement) {
    reportSQLiteError(error);
    return false;
  }
  // A SQLite reset keeps the old bindings. Clearing them makes a parameter that `bind` leaves out
  // NULL instead of the previous object's value.
  statement->clearBindings();
  bind(*statement);
  int result = statement->step();
  while (result == SQLITE_ROW) result = statement->step();
  if (result != SQLITE_DONE) {
    reportSQLiteError(error);
    // The statement stays in the cache, and SQLite refuses to bind to one that is still in the
    // middle of a run.
    statement->reset();
    return false;
  }
  if (statement->reset() != SQLITE_OK) {
    reportSQLiteError(error);
    return false;
  }
  return true;
}

template <typename Bind>
bool CryptStoreSaveWriter::run(const QString& sql, const Bind& bind, StoreError* error) {
  return run(statementFor(sql), bind, error);
}

// Lays out the columns in the order insertObjects must bind them: the primary key, the columns of
// `values`, then one column for each entry of `places`. The returned pointer stays valid when more
// plans are added, because unordered_map does not move its elements. Null means that nothing was
// cached and the error was reported.
const CryptStoreSaveWriter::InsertPlan* CryptStoreSaveWriter::insertPlanFor(
    const EntityDescription* entity, StoreError* error) {
  const auto known = m_insertPlans.find(entity);
  if (known != m_insertPlans.end()) return &known->second;
  InsertPlan plan;
  QStringList columns{CryptStoreSchema::PKColumn};
  for (const PropertyDescription* property : entity->properties()) {
    if (property->isAttribute()) {
      const auto* attribute = static_cast<const kvp::AttributeDescription*>(property);
      // Such an attribute has no column in the table, so it must stay out of both lists.
      if (CryptStoreSchema::sqlTypeForAttributeType(attribute->attributeType()).isEmpty()) continue;
      plan.values.append(property);
      columns.append(CryptStoreSchema::sqlAttributeNameForAttributeName(property->name()));
      continue;
    }
    const auto* relationship = static_cast<const RelationshipDescription*>(property);
    if (relationship->isToMany()) {
      plan.hasToMany = true;
      if (relationship->isOrdered()) plan.orderedToMany.append(relationship);
      continue;
    }
    plan.values.append(property);
    columns.append(CryptStoreSchema::sqlRelationNameForRelationName(relationship->name()));
    // One entry of `values` then stands for two neighbouring columns, which is why insertObjects
    // carries a running offset beside its index into `values`.
    if (CryptStoreSchema::hasSubentities(relationship->destinationEntity()))
      columns.append(m_schema.sqlRelationDestinationTypeName(relationship));
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (inverse && inverse->isToMany() && inverse->isOrdered()) plan.places.append(relationship);
  }
  // Added after the loop so that these columns follow all value columns, whatever the order of the
  // properties.
  for (const RelationshipDescription* relationship : plan.places)
    columns.append(CryptStoreSchema::sqlColumnOrderNameForRelationName(relationship->name()));
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
  const QString table = CryptStoreSchema::tableNameForEntity(entity);
  QString sql;
  if (CryptStoreSchema::belongsToHierarchy(entity)) {
    const int entityID = m_schema.entityIDForEntity(entity);
    // Entity IDs start at 1, and the lookup answers 0 for an entity it cannot find.
    if (entityID < 1) {
      CryptStoreError::report(
          error, CryptStoreError::withDescription(
                     QStringLiteral("entity %1 is not in the store").arg(entity->name())));
      return nullptr;
    }
    // Entity ID and first row version are literals in the text, so the primary key is parameter 1
    // here just as in the plain form below.
    sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES(%5, 1, %6);")
              .arg(table, CryptStoreSchema::EntColumn, CryptStoreSchema::VersionColumn,
                   columns.join(QStringLiteral(", ")))
              .arg(entityID)
              .arg(marks.join(QStringLiteral(", ")));
  } else {
    sql = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES(1, %4);")
              .arg(table, CryptStoreSchema::VersionColumn, columns.join(QStringLiteral(", ")),
                   marks.join(QStringLiteral(", ")));
  }
  plan.statement = statementFor(sql);
  if (!plan.statement) {
    reportSQLiteError(error);
    return nullptr;
  }
  return &m_insertPlans.emplace(entity, plan).first->second;
}

// A pair is planned from its owning direction, so a link is not written a second time when the
// object at its other end is saved too. An entity without an owning side gets an empty list, which
// is cached as well.
const QList<CryptStoreSaveWriter::JoinPlan>& CryptStoreSaveWriter::joinPlansFor(
    const EntityDescription* entity) {
  const auto known = m_joinPlans.find(entity);
  if (known != m_joinPlans.end()) return known->second;
  QList<JoinPlan> plans;
  for (const RelationshipDescription* relationship : entity->relationships()) {
    if (!CryptStoreSchema::isManyToMany(relationship) ||
        !m_schema.isRelevantDirectionForManyToManyRelation(relationship))
      continue;
    const QString table = m_schema.tableNameForManyToManyRelation(relationship);
    const QString source = m_schema.joinColumnOfSource(relationship);
    const QString destination = m_schema.joinColumnOfDestination(relationship);
    JoinPlan plan;
    plan.relationship = relationship;
    // Without a table name the plan is still added, with empty SQL, so that
    // updateManyToManyRelationsForObject reports the failure instead of passing over the
    // relationship.
    if (!table.isEmpty()) {
      plan.deleteAll = QStringLiteral("DELETE FROM %1 WHERE %2=?;").arg(table, source);
      plan.selectLinked =
          QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;").arg(destination, table, source);
      plan.deleteOne =
          QStringLiteral("DELETE FROM %1 WHERE %2=? AND %3=?;").arg(table, source, destination);
      // The two keys form the table's primary key, so an existing link is replaced instead of
      // failing the save. The new row's order columns are NULL until updateOrderIndexFor fills
      // them.
      plan.insert = QStringLiteral("INSERT OR REPLACE INTO %1 (%2, %3) VALUES(?, ?);")
                        .arg(table, source, destination);
    }
    plans.append(plan);
  }
  return m_joinPlans.emplace(entity, plans).first->second;
}

// Goes over the objects twice because a member may come before its owner in `objects`, and its
// place must be known when its row is bound. Members that are not new keep their existing row and
// get their place in the last loop.
bool CryptStoreSaveWriter::insertObjects(const QList<ManagedObject*>& objects, StoreError* error) {
  // The place of each member of a new owner's ordered one-to-many list, written with the
  // member's own row when it is new too: a second pass over every member row would read the
  // rows of a large insert again (and, in an encrypted store, decrypt their pages once more).
  QList<Pair> orderPairs;
  QHash<Pair, qint64> places;
  for (ManagedObject* object : objects) {
    const InsertPlan* plan = insertPlanFor(object->entity(), error);
    if (!plan) return false;
    for (const RelationshipDescription* relationship : plan->orderedToMany) {
      if (object->relatedObjectCount(relationship->name()) == 0) continue;
      orderPairs.append({object, relationship});
      // A place in a many-to-many list belongs to the join row, not to the member's row, so it
      // waits for the last loop.
      if (CryptStoreSchema::isManyToMany(relationship)) continue;
      const QList<ManagedObject*> members = object->relatedObjects(relationship->name());
      for (qsizetype i = 0; i < members.size(); ++i)
        places.insert({members.at(i), relationship}, qint64(i));
    }
  }
  QSet<const ManagedObject*> placed;
  for (ManagedObject* object : objects) {
    const InsertPlan* plan = insertPlanFor(object->entity(), error);
    const bool written = run(
        plan->statement,
        [&](CryptStoreStatement& statement) {
          statement.bindInt64(1, keyOf(object));
          // Parameter 1 is the key, so value p sits at p + offset, and offset has to grow by one
          // for each value with a second column. With three values, one of them with a type
          // column, the values fill parameters 2 to 5, offset ends at 3, and the first place goes
          // to 3 + 3 = 6.
          int offset = 2;
          for (qsizetype p = 0; p < plan->values.size(); ++p)
            m_coder.bindProperty(plan->values.at(p),
                                 object->valueForKey(plan->values.at(p)->name()), statement, int(p),
                                 &offset);
          int parameter = int(plan->values.size()) + offset;
          for (const RelationshipDescription* relationship : plan->places) {
            const auto place = places.constFind({object, relationship->inverseRelationship()});
            // No owner inserted in this call lists the object. If an existing owner does, the
            // numbering of that owner's list in updateObjects fills the column.
            if (place == places.cend()) {
              statement.bindNull(parameter++);
              continue;
            }
            statement.bindInt64(parameter++, place.value());
            placed.insert(object);
          }
        },
        error);
    if (!written) return false;
    if (plan->hasToMany && !updateManyToManyRelationsForObject(object, JoinMode::Inserted, error))
      return false;
  }
  for (const Pair& pair : orderPairs) {
    if (!updateOrderIndexFor(pair.first, pair.second, error, &placed)) return false;
  }
  return true;
}

// QVariantMap is sorted by key, so objects with the same set of changed properties produce the
// same SQL and share a prepared statement. `assignments` and `values` are filled side by side and
// must keep the same order.
bool CryptStoreSaveWriter::updateObjects(const QList<ManagedObject*>& objects, StoreError* error) {
  QList<Pair> orderPairs;
  for (ManagedObject* object : objects) {
    const EntityDescription* entity = object->entity();
    const QVariantMap changes = object->changedValues();
    QStringList assignments;
    QList<std::pair<const PropertyDescription*, QVariant>> values;
    bool joinPass = false;
    for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
      const PropertyDescription* property = entity->propertyNamed(change.key());
      if (!property) continue;
      if (property->isAttribute()) {
        const auto* attribute = static_cast<const kvp::AttributeDescription*>(property);
        if (CryptStoreSchema::sqlTypeForAttributeType(attribute->attributeType()).isEmpty())
          continue;
        assignments.append(QStringLiteral("%1=?").arg(
            CryptStoreSchema::sqlAttributeNameForAttributeName(property->name())));
        values.append({property, change.value()});
        continue;
      }
      const auto* relationship = static_cast<const RelationshipDescription*>(property);
      if (!relationship->isToMany()) {
        assignments.append(QStringLiteral("%1=?").arg(
            CryptStoreSchema::sqlRelationNameForRelationName(property->name())));
        if (CryptStoreSchema::hasSubentities(relationship->destinationEntity()))
          assignments.append(
              QStringLiteral("%1=?").arg(m_schema.sqlRelationDestinationTypeName(relationship)));
        values.append({property, change.value()});
        continue;
      }
      if (!CryptStoreSchema::isManyToMany(relationship)) {
        // These places sit in the members' rows, so the list can be numbered before the object's
        // own row is updated.
        if (relationship->isOrdered() && !updateOrderIndexFor(object, relationship, error))
          return false;
        continue;
      }
      joinPass = true;
      // Deferred until all objects are done: if this side is not the owning one, the join row is
      // written while the object at the other end is processed.
      if (relationship->isOrdered()) orderPairs.append({object, relationship});
    }
    const QString table = CryptStoreSchema::tableNameForEntity(entity);
    const QString& version = CryptStoreSchema::VersionColumn;
    // A change to to-many relationships alone sets no column here, yet the row version still goes
    // up by one.
    const QString sql = assignments.isEmpty()
                            ? QStringLiteral("UPDATE %1 SET %2=%2+1 WHERE %3=?;")
                                  .arg(table, version, CryptStoreSchema::PKColumn)
                            : QStringLiteral("UPDATE %1 SET %2=%2+1, %3 WHERE %4=?;")
                                  .arg(table, version, assignments.join(QStringLiteral(", ")),
                                       CryptStoreSchema::PKColumn);
    const bool written = run(
        sql,
        [&](CryptStoreStatement& statement) {
          // Values start at parameter 1 and the key comes last, counted from `assignments`. A
          // changed attribute plus a changed to-one relationship with a type column give two
          // values but three assignments, so the key is parameter 4.
          int offset = 1;
          for (qsizetype p = 0; p < values.size(); ++p)
            m_coder.bindProperty(values.at(p).first, values.at(p).second, statement, int(p),
                                 &offset);
          statement.bindInt64(int(assignments.size()) + 1, keyOf(object));
        },
        error);
    if (!written) return false;
    // Compares all owning many-to-many relationships of the object, not just the changed ones.
    if (joinPass && !updateManyToManyRelationsForObject(object, JoinMode::Updated, error))
      return false;
  }
  for (const Pair& pair : orderPairs) {
    if (!updateOrderIndexFor(pair.first, pair.second, error)) return false;
  }
  return true;
}

// Entities of one hierarchy live in their root's table, so they share the same DELETE text and
// prepared statement.
bool CryptStoreSaveWriter::deleteObjects(const QList<ManagedObject*>& objects, StoreError* error) {
  for (ManagedObject* object : objects) {
    const EntityDescription* entity = object->entity();
    if (hasManyToManyRelationship(entity) &&
        !updateManyToManyRelationsForObject(object, JoinMode::Deleted, error))
      return false;
    const QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2=?;")
            .arg(CryptStoreSchema::tableNameForEntity(entity), CryptStoreSchema::PKColumn);
    if (!run(
            sql, [&](CryptStoreStatement& statement) { statement.bindInt64(1, keyOf(object)); },
            error))
      return false;
  }
  return true;
}

// Inserted writes the links without looking at the table, Deleted drops every link of this source
// key, and Updated writes the difference. With 3 and 5 stored and 5 and 8 current, 3 is deleted, 5
// is left alone and 8 is inserted. Leaving 5 alone also keeps the order values in its row.
bool CryptStoreSaveWriter::updateManyToManyRelationsForObject(ManagedObject* object, JoinMode mode,
                                                              StoreError* error) {
  const qint64 key = keyOf(object);
  for (const JoinPlan& plan : joinPlansFor(object->entity())) {
    if (plan.insert.isEmpty()) {
      CryptStoreError::report(error, CryptStoreError::withDescription(
                                         QStringLiteral("error creating manytomay Table")));
      return false;
    }
    if (mode == JoinMode::Deleted) {
      if (!run(
              plan.deleteAll, [&](CryptStoreStatement& statement) { statement.bindInt64(1, key); },
              error))
        return false;
      continue;
    }
    QList<qint64> targets;
    for (const ManagedObject* related : object->relatedObjects(plan.relationship->name()))
      targets.append(keyOf(related));
    if (mode == JoinMode::Updated) {
      // All keys are collected before the first delete, so the query is not still stepping through
      // a table that changes under it.
      QList<qint64> linked;
      CryptStoreStatement* select = statementFor(plan.selectLinked);
      if (!select) {
        reportSQLiteError(error);
        return false;
      }
      select->bindInt64(1, key);
      int result = SQLITE_DONE;
      while ((result = select->step()) == SQLITE_ROW) {
        if (!select->isNull(0)) linked.append(select->columnInt64(0));
      }
      // When stepping fails, the condition stops before its own reset, so the block resets the
      // statement for later use.
      if (result != SQLITE_DONE || select->reset() != SQLITE_OK) {
        reportSQLiteError(error);
        select->reset();
        return false;
      }
      for (qint64 linkedKey : linked) {
        if (targets.removeOne(linkedKey)) continue;  // linked already
        if (!run(
                plan.deleteOne,
                [&](CryptStoreStatement& statement) {
                  statement.bindInt64(1, key);
                  statement.bindInt64(2, linkedKey);
                },
                error))
          return false;
      }
    }
    for (qint64 target : targets) {
      if (!run(
              plan.insert,
              [&](CryptStoreStatement& statement) {
                statement.bindInt64(1, key);
                statement.bindInt64(2, target);
              },
              error))
        return false;
    }
  }
  return true;
}

// Numbers the current members from 0 upwards. Members that have left the list are not touched, and
// an empty list succeeds without running anything.
bool CryptStoreSaveWriter::updateOrderIndexFor(ManagedObject* object,
                                               const RelationshipDescription* relationship,
                                               StoreError* error,
                                               const QSet<const ManagedObject*>* placed) {
  if (!relationship->isToMany()) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("%1 is no to-many relationship").arg(relationship->name())));
    return false;
  }
  const qint64 key = keyOf(object);
  const QList<ManagedObject*> members = object->relatedObjects(relationship->name());
  if (CryptStoreSchema::isManyToMany(relationship)) {
    const QString table = m_schema.tableNameForManyToManyRelation(relationship);
    // `ownColumn` holds the members' keys and `otherColumn` the key of `object`; the binding
    // below, member before object, depends on that.
    const QString ownColumn = m_schema.manyToManyRelationColumnNameForRelation(relationship);
    const bool reflexive = CryptStoreSchema::isReflexive(relationship);
    const QString otherColumn =
        reflexive ? CryptStoreSchema::ReflexiveColumn : m_schema.joinColumnOfSource(relationship);
    const QString orderSQL =
        QStringLiteral("UPDATE %1 SET %2=? WHERE %3=? AND %4=?;")
            .arg(table, m_schema.manyToManyRelationOrderColumnNameForRelation(relationship),
                 ownColumn, otherColumn);
    // A reflexive link is stored as two mirrored rows. If object 1 lists object 2 at place 0, this
    // statement sets the reflexive order in the row with own column 1 and reflexive column 2, and
    // orderSQL sets the other order column in the row with own column 2 and reflexive column 1.
    const QString reflexiveSQL = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=? AND %4=?;")
                                     .arg(table, CryptStoreSchema::ReflexiveOrderColumn,
                                          CryptStoreSchema::ReflexiveColumn, ownColumn);
    for (qsizetype i = 0; i < members.size(); ++i) {
      const qint64 memberKey = keyOf(members.at(i));
      const auto bind = [&](CryptStoreStatement& statement) {
        statement.bindInt64(1, i);
        statement.bindInt64(2, memberKey);
        statement.bindInt64(3, key);
      };
      if (reflexive && !run(reflexiveSQL, bind, error)) return false;
      if (!run(orderSQL, bind, error)) return false;
    }
    return true;
  }
  // The order column is named after the to-one inverse, so that inverse must exist;
  // createTableForEntity demands it when the tables are built.
  auto known = m_orderStatements.find(relationship);
  if (known == m_orderStatements.end()) {
    const QString sql =
        QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?;")
            .arg(CryptStoreSchema::tableNameForEntity(relationship->destinationEntity()),
                 CryptStoreSchema::sqlColumnOrderNameForRelationName(
                     relationship->inverseRelationship()->name()),
                 CryptStoreSchema::PKColumn);
    known = m_orderStatements.emplace(relationship, sql).first;
  }
  // A failed prepare gives null here and becomes an error at the first member that still has to be
  // numbered.
  CryptStoreStatement* statement = statementFor(known->second);
  for (qsizetype i = 0; i < members.size(); ++i) {
    if (placed && placed->contains(members.at(i))) continue;
    const qint64 memberKey = keyOf(members.at(i));
    if (!run(
            statement,
            [&](CryptStoreStatement& statement) {
              statement.bindInt64(1, i);
              statement.bindInt64(2, memberKey);
            },
            error))
      return false;
  }
  return true;
}
