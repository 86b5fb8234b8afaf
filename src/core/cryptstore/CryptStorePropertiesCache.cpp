/*
 * Keeps row values in a hash by object ID, with a list of the same IDs from oldest to newest that
 * decides what is dropped. Each ID must stand once in both, so every insertion and removal changes
 * the two together. The three ways in differ in how they make room: add() thins, addBatch() may
 * replace everything, and addReadAhead() keeps what is there unless the total grows too large.
 */
#include "CryptStorePropertiesCache.h"

#include "AttributeDescription.h"

QVariant CryptStorePropertiesCache::Entry::value(const QString& name) const {
  for (const kvp::IncrementalStoreNode::AttributeValue& given : values)
    if (given.attribute && given.attribute->name() == name) return given.value;
  return {};
}

std::optional<CryptStorePropertiesCache::Entry> CryptStorePropertiesCache::entryForID(
    const kvp::ObjectID& id) const {
  const Entry* found = find(id);
  if (!found) return std::nullopt;
  return *found;
}

const CryptStorePropertiesCache::Entry* CryptStorePropertiesCache::find(
    const kvp::ObjectID& id) const {
  const auto found = m_entries.constFind(id);
  return found == m_entries.constEnd() ? nullptr : &*found;
}

void CryptStorePropertiesCache::add(const Entry& entry, const kvp::ObjectID& id) {
  // With 500 entries held, the 400 oldest go and the new one becomes the 101st.
  if (m_present && m_entries.size() >= maxSize) clean();
  if (id.isNull()) return;
  if (!m_present) {
    m_present = true;
    m_entries.reserve(maxSize);
    m_order.reserve(maxSize);
  }
  // Without this the ID would stand twice in m_order and clean() would find the sizes unequal.
  if (m_entries.contains(id)) m_order.removeOne(id);
  m_entries.insert(id, entry);
  m_order.append(id);
}

void CryptStorePropertiesCache::addBatch(const Batch& batch) {
  if (batch.isEmpty()) return;
  const qsizetype room = m_present ? std::max<qsizetype>(0, maxSize - m_entries.size()) : maxSize;
  // With 400 held the room is 100, so a batch of 150 replaces the cache, while one of 50 is added
  // entry by entry.
  if (batch.size() >= averageSize && batch.size() > room) {
    clear();
    m_present = true;
    m_entries.reserve(batch.size());
    for (const auto& [id, entry] : batch) {
      if (m_entries.contains(id)) m_order.removeOne(id);
      m_entries.insert(id, entry);
      m_order.append(id);
    }
    return;
  }
  for (const auto& [id, entry] : batch) add(entry, id);
}

void CryptStorePropertiesCache::addReadAhead(const Batch& batch) {
  if (batch.isEmpty()) return;
  if (m_present && m_entries.size() + batch.size() > maxBoostSize) clear();
  m_present = true;
  for (const auto& [id, entry] : batch) {
    if (id.isNull()) continue;
    auto found = m_entries.find(id);
    // A known ID gets the new values but keeps its place in the order, unlike in add().
    if (found != m_entries.end()) {
      *found = entry;
      continue;
    }
    m_entries.insert(id, entry);
    m_order.append(id);
  }
}

void CryptStorePropertiesCache::clean() {
  // If the sizes differ, the order no longer tells which entries are oldest, so everything goes.
  if (!m_present || m_entries.size() != m_order.size()) {
    clear();
    return;
  }
  if (m_order.size() <= averageSize) return;
  const qsizetype drop = m_order.size() - averageSize;
  for (qsizetype i = 0; i < drop; ++i) m_entries.remove(m_order.at(i));
  m_order.remove(0, drop);
}

void CryptStorePropertiesCache::clear() {
  m_present = false;
  m_entries.clear();
  m_order.clear();
}
