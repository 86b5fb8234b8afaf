/*
 * Keeps four containers in step: the list gives the order, the set answers membership, the join
 * numbers rank objects across entities, and the per-entity lists serve the queries by entity.
 * Changes go through append, remove and clear, which update all four together.
 */
#include "PendingObjectList.h"

#include "EntityDescription.h"
#include "ManagedObject.h"

#include <algorithm>

namespace kvp {

bool PendingObjectList::append(ManagedObject* object) {
  if (m_set.contains(object)) return false;
  m_list.append(object);
  m_set.insert(object);
  m_joined.insert(object, m_nextJoin++);
  m_perEntity[object->entity()].append(object);
  return true;
}

bool PendingObjectList::remove(ManagedObject* object) {
  if (!m_set.remove(object)) return false;
  m_list.removeOne(object);
  m_joined.remove(object);
  const auto listed = m_perEntity.find(object->entity());
  if (listed != m_perEntity.end()) {
    listed->removeOne(object);
    // hasObjectsOf takes a mere key as proof of a listed object, so an emptied list must go.
    if (listed->isEmpty()) m_perEntity.erase(listed);
  }
  return true;
}

// The list must not be empty; callers check isEmpty first.
ManagedObject* PendingObjectList::takeFirst() {
  ManagedObject* first = m_list.first();
  remove(first);
  return first;
}

void PendingObjectList::clear() {
  m_list.clear();
  m_set.clear();
  m_joined.clear();
  m_perEntity.clear();
}

bool PendingObjectList::hasObjectsOf(const EntityDescription* entity,
                                     bool includeSubentities) const {
  if (!includeSubentities) return m_perEntity.contains(entity);
  for (auto it = m_perEntity.cbegin(); it != m_perEntity.cend(); ++it)
    if (it.key()->isKindOfEntity(entity)) return true;
  return false;
}

QList<ManagedObject*> PendingObjectList::objectsOf(const EntityDescription* entity,
                                                   bool includeSubentities) const {
  if (!includeSubentities) return m_perEntity.value(entity);
  QList<ManagedObject*> objects;
  qsizetype lists = 0;
  for (auto it = m_perEntity.cbegin(); it != m_perEntity.cend(); ++it)
    if (it.key()->isKindOfEntity(entity)) {
      objects.append(it.value());
      ++lists;
    }
  // One list is already in joining order. With a and c of one entity joined as 0 and 2, and b of
  // another as 1, appending may give a, c, b; sorting restores a, b, c.
  if (lists > 1)
    std::sort(objects.begin(), objects.end(),
              [this](const ManagedObject* a, const ManagedObject* b) {
                return m_joined.value(a) < m_joined.value(b);
              });
  return objects;
}

}  // namespace kvp
