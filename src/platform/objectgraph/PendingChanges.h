#pragma once

#include "ObjectID.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <utility>

namespace kvp {

// The unsaved changes of a context as plain values (IDs, attribute values, lists of IDs), taken
// on the context's thread by `ManagedObjectContext::pendingChangesSnapshot` and laid over the
// saved state by a context on another thread (`ManagedObjectContext::newReadOnlyContext`).
// Holds no object pointers; a const one may be read on any thread.
struct PendingChanges {
  struct Object {
    ObjectID objectID;
    // An object the store has no row for yet; else a saved object whose values changed.
    bool inserted = false;
    // Changed attributes by the index of their property in the entity (an inserted object:
    // every attribute with a value). Lists rather than maps: a snapshot of an import holds
    // thousands of objects, and a map per object cost more than the values it held.
    QList<std::pair<int, QVariant>> attributes;
    // Changed relationships by property index: the members of a to-many one, the object of a
    // to-one one (an empty list for none).
    QList<std::pair<int, QList<ObjectID>>> relationships;
  };

  QList<Object> objects;
  QList<ObjectID> deleted;  // saved objects deleted since the save

  bool isEmpty() const { return objects.isEmpty() && deleted.isEmpty(); }
};

}  // namespace kvp
