/*
 * Saves, fetches and faults object graph rows held in a process-wide registry keyed by URL string.
 * loadMetadata must succeed first, because it binds the store to its URL's data, which the row
 * methods then dereference unchecked. New objects get keys from obtainPermanentIDsForObjects
 * before a save, which rejects inserted objects whose IDs are still temporary. A fetch scans one
 * root entity's table, reading key paths through a small adapter for both predicates and sort
 * keys, and returns IDs or a count. Values and relationships are then read back one object at a
 * time by ID.
 */
#include "InMemoryStore.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "SaveChangesRequest.h"

#include <QtCore/QMutex>

#include <algorithm>

namespace kvtest {

using namespace kvp;

const QString InMemoryStore::StoreType = QStringLiteral("InMemoryTestStore");

namespace {
QMutex registryLock;
// The function-local static is built on first use, and callers hold registryLock while they touch
// the hash.
QHash<QString, std::shared_ptr<InMemoryStore::Data>>& registry() {
  static QHash<QString, std::shared_ptr<InMemoryStore::Data>> stores;
  return stores;
}

// Presents one saved row to predicates and sort descriptors. It keeps references to the row and
// the data, so it must not outlive them; fetch builds one per scanned row.
class RowSource final : public KeyValueSource {
 public:
  RowSource(const InMemoryStore* store, const InMemoryStore::Data& data,
            const InMemoryStore::Row& row, qint64 key)
      : m_store(store), m_data(data), m_row(row), m_key(key) {}

  // Walks the path one component at a time, moving `row` to the related row at each to-one step.
  // An unknown property clears `known`, while a to-one step that leads nowhere sets `missingJoin`,
  // so callers can tell a bad path from an absent row.
  QVariant valueForKeyPath(const QStringList& keyPath, bool* known,
                           bool* missingJoin) const override {
    *known = true;
    *missingJoin = false;
    const InMemoryStore::Row* row = &m_row;
    for (qsizetype i = 0; i < keyPath.size(); ++i) {
      const bool last = i + 1 == keyPath.size();
      // The lookup uses the current row's own entity, which may be a subentity of the fetched one,
      // so property indexes match how that row was written.
      const PropertyDescription* p = row->entity->propertyNamed(keyPath[i]);
      if (!p) {
        *known = false;
        return {};
      }
      if (p->isAttribute()) return last ? row->values[size_t(p->index())] : QVariant();
      const auto* r = static_cast<const RelationshipDescription*>(p);
      const QList<InMemoryStore::Ref>& refs = row->related[size_t(p->index())];
      auto* store = const_cast<InMemoryStore*>(m_store);
      if (r->isToMany()) {
        // With three related rows, a path ending in "items.@count" gives 3 without reading those
        // rows.
        if (!last && keyPath[i + 1] == QLatin1String("@count")) return qint64(refs.size());
        QVariantList ids;
        for (const InMemoryStore::Ref& ref : refs)
          ids.append(QVariant::fromValue(ObjectID::permanentID(ref.entity, store, ref.key)));
        return ids;
      }
      // An empty to-one at the end of the path is simply a null value; it counts as a missing join
      // only when more components follow.
      if (refs.isEmpty()) {
        if (!last) *missingJoin = true;
        return {};
      }
      const InMemoryStore::Ref& ref = refs.first();
      if (last) return QVariant::fromValue(ObjectID::permanentID(ref.entity, store, ref.key));
      const auto table = m_data.tables.constFind(ref.entity->rootEntity()->name());
      // A save that deletes a row does not search other rows for references to it, so a key can be
      // left without a row. That is treated like an empty to-one.
      if (table == m_data.tables.cend() || !table->contains(ref.key)) {
        *missingJoin = true;
        return {};
      }
      row = &*table->constFind(ref.key);
    }
    return {};
  }

  QVariant evaluatedObject() const override {
    return QVariant::fromValue(
        ObjectID::permanentID(m_row.entity, const_cast<InMemoryStore*>(m_store), m_key));
  }

 private:
  const InMemoryStore* m_store;
  const InMemoryStore::Data& m_data;
  const InMemoryStore::Row& m_row;
  qint64 m_key;
};
}  // namespace

void InMemoryStore::registerType() {
  PersistentStoreCoordinator::registerStoreClass<InMemoryStore>(StoreType);
}

// Stores that are already open keep their rows, since each holds its own shared pointer; only
// stores loaded afterwards start empty.
void InMemoryStore::resetAll() {
  QMutexLocker locker(&registryLock);
  registry().clear();
}

InMemoryStore::InMemoryStore(PersistentStoreCoordinator* coordinator,
                             const QString& configurationName, const QUrl& url,
                             const QVariantMap& options)
    : IncrementalStore(coordinator, configurationName, url, options) {}

bool InMemoryStore::loadMetadata(StoreError* error) {
  if (url().isEmpty()) {
    StoreError::report(error,
                       StoreError::withDescription(QStringLiteral("in-memory store needs a URL")));
    return false;
  }
  QMutexLocker locker(&registryLock);
  // A reference into the hash, so filling in a null entry below also registers it. Later opens of
  // the same URL find that entry and reuse its metadata, including the UUID.
  std::shared_ptr<Data>& data = registry()[url().toString()];
  if (!data) {
    data = std::make_shared<Data>();
    data->metadata.insert(StoreUUIDKey, identifierForNewStoreAtURL(url()));
    data->metadata.insert(StoreTypeKey, StoreType);
  }
  m_data = data;
  setMetadata(m_data->metadata);
  return true;
}

qint64 InMemoryStore::rowCount() const {
  qint64 count = 0;
  for (const auto& table : m_data->tables) count += table.size();
  return count;
}

// Tables are keyed by root entity name, so an ID of a subentity is found in its root's table. The
// pointer refers into the table and should not be kept across a save.
const InMemoryStore::Row* InMemoryStore::row(const ObjectID& id) const {
  const auto table = m_data->tables.constFind(id.entity()->rootEntity()->name());
  if (table == m_data->tables.cend()) return nullptr;
  const auto it = table->constFind(id.referenceObject());
  return it == table->cend() ? nullptr : &*it;
}

// Gives -1 when there is no row; saved rows start at version 1.
qint64 InMemoryStore::rowVersion(const ObjectID& id) const {
  const Row* r = row(id);
  return r ? r->version : -1;
}

bool InMemoryStore::executeRequest(const PersistentStoreRequest& request, ManagedObjectContext*,
                                   StoreRequestResult* result, StoreError* error) {
  // The casts rely on requestType() agreeing with the request's actual class.
  switch (request.requestType()) {
    case PersistentStoreRequest::RequestType::Fetch:
      return fetch(static_cast<const FetchRequest&>(request), result, error);
    case PersistentStoreRequest::RequestType::Save:
      return save(static_cast<const SaveChangesRequest&>(request), error);
  }
  StoreError::report(error, StoreError::withDescription(QStringLiteral("unknown request type")));
  return false;
}

bool InMemoryStore::fetch(const FetchRequest& request, StoreRequestResult* result,
                          StoreError* error) {
  ++m_fetches;
  const EntityDescription* entity = request.entity();
  const auto& table = m_data->tables[entity->rootEntity()->name()];
  struct Hit {
    qint64 key;
    const Row* row;
    QVariantList sortKeys;
  };
  std::vector<Hit> hits;
  // Without an OR in the predicate, sorting through a missing to-one drops the row, as an SQL
  // inner join would. With an OR the row stays and sorts on a null value.
  const bool innerJoin = !(request.predicate() && request.predicate()->containsOr());
  for (auto it = table.cbegin(); it != table.cend(); ++it) {
    const Row& r = it.value();
    // One table holds the whole inheritance tree, so rows of sibling or parent entities have to be
    // filtered out here.
    if (request.includesSubentities() ? !r.entity->isKindOfEntity(entity) : r.entity != entity)
      continue;
    RowSource source(this, *m_data, r, it.key());
    StoreError evalError;
    if (request.predicate() && !request.predicate()->evaluate(source, &evalError)) {
      // A false result means either no match or a failed evaluation; only the error tells them
      // apart, and a failure ends the whole fetch.
      if (!evalError.isNull()) {
        StoreError::report(error, evalError);
        return false;
      }
      continue;
    }
    Hit hit{it.key(), &r, {}};
    bool dropped = false;
    for (const SortDescriptor& sort : request.sortDescriptors()) {
      bool known = true;
      bool missing = false;
      // Sort keys are computed once per row, so the comparator below only compares stored values.
      hit.sortKeys.append(source.valueForKeyPath(sort.keyPathComponents(), &known, &missing));
      if (missing && innerJoin) dropped = true;
    }
    if (!dropped) hits.push_back(std::move(hit));
  }
  const QList<SortDescriptor>& sorts = request.sortDescriptors();
  // The first differing key decides. Full ties keep ascending row key order, because the QMap was
  // scanned in that order and the sort is stable.
  std::stable_sort(hits.begin(), hits.end(), [&sorts](const Hit& a, const Hit& b) {
    for (qsizetype i = 0; i < sorts.size(); ++i) {
      const int c = SortDescriptor::compareValues(a.sortKeys[i], b.sortKeys[i]);
      if (c != 0) return sorts[i].ascending() ? c < 0 : c > 0;
    }
    return false;
  });
  const size_t offset = size_t(request.fetchOffset());
  // A limit of 0 means no limit. With 5 hits, offset 3 and limit 4, end is min(5, 7) = 5 and two
  // rows are returned; an offset past the end returns none.
  const size_t end = request.fetchLimit() > 0
                         ? std::min(hits.size(), offset + size_t(request.fetchLimit()))
                         : hits.size();
  // The count respects offset and limit, and returns before any object IDs are made.
  if (request.resultType() == FetchRequest::ResultType::Count) {
    result->count = qint64(end > offset ? end - offset : 0);
    return true;
  }
  for (size_t i = offset; i < end; ++i)
    result->objectIDs.append(newObjectIDForEntity(hits[i].row->entity, hits[i].key));
  return true;
}

// The row's vectors must already be sized to its entity's properties, since the index is used
// unchecked. Relationships are stored as keys and entities, never as object pointers.
void InMemoryStore::writeValue(Row& row, const PropertyDescription* property,
                               const QVariant& value) {
  const size_t index = size_t(property->index());
  if (property->isAttribute()) {
    row.values[index] = value;
    return;
  }
  QList<Ref> refs;
  // A null pointer adds nothing, so a cleared to-one is stored as an empty list.
  auto add = [&refs](const ManagedObject* o) {
    if (o)
      refs.append(
          Ref{o->objectID().isTemporaryID() ? 0 : o->objectID().referenceObject(), o->entity()});
  };
  // The metatype must match exactly for the to-many branch; anything else is read as a single
  // object pointer.
  if (value.metaType() == QMetaType::fromType<QList<ManagedObject*>>()) {
    const QList<ManagedObject*> list = value.value<QList<ManagedObject*>>();
    refs.reserve(list.size());
    for (const ManagedObject* o : list) add(o);
  } else {
    add(value.value<ManagedObject*>());
  }
  row.related[index] = std::move(refs);
}

bool InMemoryStore::save(const SaveChangesRequest& request, StoreError* error) {
  ++m_saves;
  if (m_failNextSave) {
    // Cleared before returning, so one failNextSave() call fails one save and a retry can succeed.
    m_failNextSave = false;
    StoreError::report(error, StoreError(QStringLiteral("InMemoryTestStore"), 19, {}));
    return false;
  }
  // Work on a copy so that a failure leaves nothing written.
  Data copy = *m_data;
  for (ManagedObject* o : request.insertedObjects()) {
    if (o->objectID().isTemporaryID()) {
      StoreError::report(
          error, StoreError::withDescription(QStringLiteral("object without permanent ID")));
      return false;
    }
    Row& r = copy.tables[o->entity()->rootEntity()->name()][o->objectID().referenceObject()];
    r.entity = o->entity();
    // Sized by the entity's full property list, so each property's index fits in both vectors; the
    // slot in the vector of the other kind stays empty.
    r.values.assign(size_t(o->entity()->properties().size()), QVariant());
    r.related.assign(size_t(o->entity()->properties().size()), QList<Ref>());
    for (const PropertyDescription* p : o->entity()->properties())
      writeValue(r, p, o->valueForKey(p->name()));
    r.version = 1;
  }
  for (ManagedObject* o : request.updatedObjects()) {
    auto& table = copy.tables[o->entity()->rootEntity()->name()];
    auto it = table.find(o->objectID().referenceObject());
    if (it == table.end()) {
      StoreError::report(error,
                         StoreError::withDescription(QStringLiteral("updated object has no row")));
      return false;
    }
    // Only changed properties are written, so the rest keep their saved values. The version rises
    // by one per save, however many properties changed.
    const QVariantMap changes = o->changedValues();
    for (auto change = changes.cbegin(); change != changes.cend(); ++change)
      writeValue(*it, o->entity()->propertyNamed(change.key()), change.value());
    ++it->version;
  }
  for (ManagedObject* o : request.deletedObjects())
    copy.tables[o->entity()->rootEntity()->name()].remove(o->objectID().referenceObject());
  // Assigning through the pointer, instead of replacing it, lets other stores on this URL see the
  // new rows.
  copy.metadata = metadata();
  *m_data = std::move(copy);
  return true;
}

std::optional<IncrementalStoreNode> InMemoryStore::newValuesForObjectWithID(
    const ObjectID& objectID, ManagedObjectContext*, StoreError* error) {
  ++m_valueReads;
  // A temporary ID has no saved row; the empty result comes back without an error being reported.
  if (objectID.isTemporaryID()) return std::nullopt;
  const Row* r = row(objectID);
  if (!r) {
    StoreError::report(
        error, StoreError::withDescription(
                   QStringLiteral("no row for %1").arg(objectID.URIRepresentation().toString())));
    return std::nullopt;
  }
  IncrementalStoreNode node{objectID, {}, r->version, {}};
  // Null attributes are left out of the node instead of being inserted as invalid values.
  for (const PropertyDescription* p : r->entity->properties())
    if (p->isAttribute() && r->values[size_t(p->index())].isValid())
      node.values.insert(p->name(), r->values[size_t(p->index())]);
  return node;
}

std::optional<QList<ObjectID>> InMemoryStore::newValueForRelationship(
    const RelationshipDescription* relationship, const ObjectID& objectID, ManagedObjectContext*,
    StoreError* error) {
  ++m_relationshipReads;
  if (objectID.isTemporaryID()) return std::nullopt;
  const Row* r = row(objectID);
  if (!r) {
    StoreError::report(error, StoreError::withDescription(QStringLiteral("no row")));
    return std::nullopt;
  }
  QList<ObjectID> ids;
  for (const Ref& ref : r->related[size_t(relationship->index())])
    ids.append(newObjectIDForEntity(ref.entity, ref.key));
  return ids;
}

// Returns one ID per object in input order; objects that already have a permanent ID keep it.
std::optional<QList<ObjectID>> InMemoryStore::obtainPermanentIDsForObjects(
    const QList<ManagedObject*>& objects, StoreError*) {
  QList<ObjectID> ids;
  for (ManagedObject* o : objects) {
    if (!o->objectID().isTemporaryID()) {
      ids.append(o->objectID());
      continue;
    }
    // Counters are per root entity, so subentities never share a key with one another, and the
    // first key is 1. The shared data is bumped at once, so a failed save leaves a gap and the key
    // is not handed out again.
    const qint64 key = ++m_data->lastKeys[o->entity()->rootEntity()->name()];
    ids.append(newObjectIDForEntity(o->entity(), key));
  }
  return ids;
}

}  // namespace kvtest
