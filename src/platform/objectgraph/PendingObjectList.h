#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

namespace kvp {

class EntityDescription;
class ManagedObject;

// The objects of one kind of a context's unsaved changes (inserted, updated or deleted): each
// once, in the order it joined, and also by entity. A fetch asks whether its entity has unsaved
// changes and, when it has, merges them into the stored rows; by entity neither walks every
// unsaved object, which an import of thousands of entries would otherwise do once per fetch.
class PendingObjectList {
 public:
  using const_iterator = QList<ManagedObject*>::const_iterator;

  // False when the object is listed already (the list is unchanged).
  bool append(ManagedObject* object);
  // False when the object was not listed.
  bool remove(ManagedObject* object);
  ManagedObject* takeFirst();
  void clear();

  bool contains(ManagedObject* object) const { return m_set.contains(object); }
  bool isEmpty() const { return m_list.isEmpty(); }
  qsizetype size() const { return m_list.size(); }
  const QSet<ManagedObject*>& asSet() const { return m_set; }
  const_iterator begin() const { return m_list.cbegin(); }
  const_iterator end() const { return m_list.cend(); }

  // Whether an object of the entity (or, with `includeSubentities`, of one of its subentities)
  // is listed: as many steps as there are entities listed, not objects.
  bool hasObjectsOf(const EntityDescription* entity, bool includeSubentities) const;
  // The listed objects of the entity (or of it and its subentities), in the order they joined.
  QList<ManagedObject*> objectsOf(const EntityDescription* entity, bool includeSubentities) const;

 private:
  QList<ManagedObject*> m_list;
  QSet<ManagedObject*> m_set;
  // Each object's place in the order of joining, for merging the lists of several entities.
  QHash<const ManagedObject*, quint64> m_joined;
  quint64 m_nextJoin = 0;
  QHash<const EntityDescription*, QList<ManagedObject*>> m_perEntity;  // no empty lists
};

}  // namespace kvp
