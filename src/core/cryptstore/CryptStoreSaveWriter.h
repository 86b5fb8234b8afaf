#pragma once

#include "StoreError.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QString>

#include <memory>
#include <unordered_map>
#include <utility>

class CryptStoreConnection;
class CryptStoreSchema;
class CryptStoreStatement;
class CryptStoreValueCoder;

namespace kvp {
class EntityDescription;
class ManagedObject;
class PropertyDescription;
class RelationshipDescription;
}  // namespace kvp

// Writes the inserted, updated and deleted objects of one save into the store's tables: rows
// with their row versions, the join rows of many-to-many pairs (from the owning side only) and
// the order columns of ordered relationships. Runs inside the save's transaction; statements
// that repeat within the save are prepared once and reused, and all are released when the
// writer goes away (before the transaction ends).
class CryptStoreSaveWriter {
 public:
  enum class JoinMode { Updated = 0, Inserted = 1, Deleted = 2 };

  // Nothing is owned; all must outlive the writer.
  CryptStoreSaveWriter(const CryptStoreConnection& connection, const CryptStoreSchema& schema,
                       const CryptStoreValueCoder& coder);
  ~CryptStoreSaveWriter();

  bool insertObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);
  bool updateObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);
  bool deleteObjects(const QList<kvp::ManagedObject*>& objects, kvp::StoreError* error);

  bool updateManyToManyRelationsForObject(kvp::ManagedObject* object, JoinMode mode,
                                          kvp::StoreError* error);
  // Members in `placed` are left as they are: their rows were written with their place.
  bool updateOrderIndexFor(kvp::ManagedObject* object,
                           const kvp::RelationshipDescription* relationship, kvp::StoreError* error,
                           const QSet<const kvp::ManagedObject*>* placed = nullptr);

 private:
  using Pair = std::pair<kvp::ManagedObject*, const kvp::RelationshipDescription*>;

  // What an insert of an entity's objects needs, worked out once per save.
  struct InsertPlan {
    CryptStoreStatement* statement = nullptr;  // owned by m_statements
    QList<const kvp::PropertyDescription*> values;
    QList<const kvp::RelationshipDescription*> orderedToMany;
    // The to-one relationships whose inverse is an ordered to-many: the row's place in its
    // owner's list, bound after `values`.
    QList<const kvp::RelationshipDescription*> places;
    bool hasToMany = false;
  };
  // The statements of one owning many-to-many relationship.
  struct JoinPlan {
    const kvp::RelationshipDescription* relationship = nullptr;
    QString deleteAll;     // every link of the object
    QString selectLinked;  // the linked keys of the object
    QString deleteOne;     // one link
    QString insert;        // one link
  };

  const InsertPlan* insertPlanFor(const kvp::EntityDescription* entity, kvp::StoreError* error);
  const QList<JoinPlan>& joinPlansFor(const kvp::EntityDescription* entity);
  // Prepares `sql` once per save.
  CryptStoreStatement* statementFor(const QString& sql);
  // Binds, steps to completion and resets the statement for the next use.
  template <typename Bind>
  bool run(CryptStoreStatement* statement, const Bind& bind, kvp::StoreError* error);
  template <typename Bind>
  bool run(const QString& sql, const Bind& bind, kvp::StoreError* error);
  void reportSQLiteError(kvp::StoreError* error) const;

  const CryptStoreConnection& m_connection;
  const CryptStoreSchema& m_schema;
  const CryptStoreValueCoder& m_coder;
  std::unordered_map<QString, std::unique_ptr<CryptStoreStatement>> m_statements;
  std::unordered_map<const kvp::EntityDescription*, InsertPlan> m_insertPlans;
  std::unordered_map<const kvp::EntityDescription*, QList<JoinPlan>> m_joinPlans;
  std::unordered_map<const kvp::RelationshipDescription*, QString> m_orderStatements;
};
