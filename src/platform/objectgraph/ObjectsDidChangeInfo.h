#pragma once

#include "ObjectGraphTypes.h"

#include <QtCore/QMetaType>
#include <QtCore/QSet>

namespace kvp {

// What one processing of a context's pending changes announces: the objects inserted,
// updated, deleted and refreshed since the previous announcement.
struct ObjectsDidChangeInfo {
  QSet<ManagedObject*> inserted;
  QSet<ManagedObject*> updated;
  QSet<ManagedObject*> deleted;
  QSet<ManagedObject*> refreshed;

  bool isEmpty() const {
    return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && refreshed.isEmpty();
  }
};

}  // namespace kvp

Q_DECLARE_METATYPE(kvp::ObjectsDidChangeInfo)
