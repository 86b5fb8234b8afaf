#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>

namespace kvp {
class ManagedObject;
}

// The mapping of a merge from an object of database B to its counterpart in database A. Both
// sides are held without ownership (their contexts own them); a table lives no longer than the
// merge's contexts. Merge thread only.
class KvMapTable {
 public:
  void setObjectForKey(kvp::ManagedObject* objectA, kvp::ManagedObject* keyB) {
    if (keyB) m_table.insert(keyB, objectA);
  }
  // A's counterpart of `keyB`, or null.
  kvp::ManagedObject* objectForKey(const kvp::ManagedObject* keyB) const {
    return m_table.value(const_cast<kvp::ManagedObject*>(keyB), nullptr);
  }
  void removeObjectForKey(const kvp::ManagedObject* keyB) {
    m_table.remove(const_cast<kvp::ManagedObject*>(keyB));
  }
  void removeAllObjects() { m_table.clear(); }
  qsizetype count() const { return m_table.size(); }
  QList<kvp::ManagedObject*> keys() const { return m_table.keys(); }

 private:
  QHash<kvp::ManagedObject*, kvp::ManagedObject*> m_table;
};
