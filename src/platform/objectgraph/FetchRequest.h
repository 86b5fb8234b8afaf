#pragma once

#include "PersistentStoreRequest.h"
#include "Predicate.h"
#include "SortDescriptor.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kvp {

class EntityDescription;

// What to fetch: objects of an entity (and, unless switched off, of its sub-entities) that
// match a predicate, sorted, from an offset, at most a limit.
class FetchRequest final : public PersistentStoreRequest {
 public:
  enum class ResultType {
    ManagedObjects = 0,  // the context answers objects; a store answers their IDs
    ObjectIDs = 1,
    Dictionaries = 2,  // one dictionary per row, or per group with aggregates
    Count = 4,
  };

  // An aggregate of a dictionary fetch, answered under `name`: Count the rows (an integer),
  // or Sum the attribute at `keyPath` exactly (a kvp::Decimal for decimal attributes).
  // With `only` below or above zero, just the rows whose `keyPath` value has that sign count
  // (a Count then names the attribute too): one statement answers both signs of each group.
  struct Aggregate {
    enum class Function { Count, Sum };
    enum class Only { All, BelowZero, AboveZero };
    QString name;
    Function function = Function::Count;
    QString keyPath;
    Only only = Only::All;
  };

  FetchRequest() = default;
  explicit FetchRequest(const EntityDescription* entity) : m_entity(entity) {}

  RequestType requestType() const override { return RequestType::Fetch; }

  const EntityDescription* entity() const { return m_entity; }
  void setEntity(const EntityDescription* entity) { m_entity = entity; }
  // The entity's name is looked up in the context's model when the request runs.
  const QString& entityName() const { return m_entityName; }
  void setEntityName(const QString& name) { m_entityName = name; }

  bool includesSubentities() const { return m_includesSubentities; }
  void setIncludesSubentities(bool include) { m_includesSubentities = include; }

  // Null: every object.
  const PredicatePtr& predicate() const { return m_predicate; }
  void setPredicate(PredicatePtr predicate) { m_predicate = std::move(predicate); }

  const QList<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
  void setSortDescriptors(const QList<SortDescriptor>& sorts) { m_sortDescriptors = sorts; }

  // 0: no limit.
  qint64 fetchLimit() const { return m_fetchLimit; }
  void setFetchLimit(qint64 limit) { m_fetchLimit = limit < 0 ? 0 : limit; }
  qint64 fetchOffset() const { return m_fetchOffset; }
  void setFetchOffset(qint64 offset) { m_fetchOffset = offset < 0 ? 0 : offset; }

  ResultType resultType() const { return m_resultType; }
  void setResultType(ResultType type) { m_resultType = type; }

  // Dictionary fetches: the key paths answered (attributes, or a to-one relationship's object
  // ID, reached through to-one relationships: "day_balance.date"), the key paths that form one
  // group, and the aggregates of each group. Without aggregates every row is a dictionary of
  // the properties; with them every group is one, holding its group-by values. A store
  // answers a related object with an ID of the relationship's destination entity, and follows
  // only relationships its entities declare themselves (not those of a sub-entity). The key
  // path "self" answers the row's own object ID (a store answers it for fetches of one entity
  // without sub-entities).
  const QStringList& propertiesToFetch() const { return m_propertiesToFetch; }
  void setPropertiesToFetch(const QStringList& keyPaths) { m_propertiesToFetch = keyPaths; }
  const QStringList& propertiesToGroupBy() const { return m_propertiesToGroupBy; }
  void setPropertiesToGroupBy(const QStringList& keyPaths) { m_propertiesToGroupBy = keyPaths; }
  const QList<Aggregate>& aggregates() const { return m_aggregates; }
  void setAggregates(const QList<Aggregate>& aggregates) { m_aggregates = aggregates; }

  // Whether unsaved changes of the context count (on by default).
  bool includesPendingChanges() const { return m_includesPendingChanges; }
  void setIncludesPendingChanges(bool include) { m_includesPendingChanges = include; }

 private:
  const EntityDescription* m_entity = nullptr;  // not owned: lives with the model
  QString m_entityName;
  bool m_includesSubentities = true;
  PredicatePtr m_predicate;
  QList<SortDescriptor> m_sortDescriptors;
  qint64 m_fetchLimit = 0;
  qint64 m_fetchOffset = 0;
  ResultType m_resultType = ResultType::ManagedObjects;
  bool m_includesPendingChanges = true;
  QStringList m_propertiesToFetch;
  QStringList m_propertiesToGroupBy;
  QList<Aggregate> m_aggregates;
};

}  // namespace kvp
