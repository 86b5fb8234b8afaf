#pragma once

// Value types the object graph puts into QVariants: a managed object is held as a plain
// pointer (owned by its context), a list of them as QList<ManagedObject*>.

#include <QtCore/QList>
#include <QtCore/QMetaType>

namespace kvp {
class ManagedObject;
}

Q_DECLARE_OPAQUE_POINTER(kvp::ManagedObject*)
Q_DECLARE_METATYPE(kvp::ManagedObject*)
Q_DECLARE_METATYPE(QList<kvp::ManagedObject*>)
