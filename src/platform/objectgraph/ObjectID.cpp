/*
 * Makes object IDs, writes them as URIs, and orders and hashes them. Both factories fill in a
 * plain value, and the other methods read only its four fields plus the names held by its entity
 * and store.
 */
#include "ObjectID.h"

#include "EntityDescription.h"
#include "IncrementalStore.h"

#include <atomic>

namespace kvp {

namespace {
std::atomic<qint64> nextTemporaryKey{1};
}

ObjectID ObjectID::temporaryID(const EntityDescription* entity) {
  ObjectID id;
  id.m_entity = entity;
  // Relaxed order is enough, since only the uniqueness of the number matters; the counter starts
  // at 1.
  id.m_key = nextTemporaryKey.fetch_add(1, std::memory_order_relaxed);
  id.m_temporary = true;
  return id;
}

ObjectID ObjectID::permanentID(const EntityDescription* entity, IncrementalStore* store,
                               qint64 key) {
  ObjectID id;
  id.m_entity = entity;
  id.m_store = store;
  id.m_key = key;
  return id;
}

QUrl ObjectID::URIRepresentation() const {
  if (!m_entity) return {};
  if (m_temporary)
    return QUrl(QStringLiteral("x-coredata:///%1/t%2").arg(m_entity->name()).arg(m_key));
  const QString storeID = m_store ? m_store->identifier() : QString();
  return QUrl(QStringLiteral("x-coredata://%1/%2/p%3").arg(storeID, m_entity->name()).arg(m_key));
}

bool operator<(const ObjectID& a, const ObjectID& b) {
  if (a.m_temporary != b.m_temporary) return a.m_temporary < b.m_temporary;
  // The built-in < on unrelated pointers gives no guaranteed order, so std::less supplies a
  // consistent one. That order can differ between runs.
  if (a.m_store != b.m_store) return std::less<const void*>()(a.m_store, b.m_store);
  if (a.m_entity != b.m_entity) return std::less<const void*>()(a.m_entity, b.m_entity);
  return a.m_key < b.m_key;
}

size_t ObjectID::hash() const {
  size_t h = std::hash<qint64>()(m_key);
  h ^= std::hash<const void*>()(m_entity) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<const void*>()(m_store) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h ^ (m_temporary ? 0x5bd1e995u : 0u);
}

}  // namespace kvp
