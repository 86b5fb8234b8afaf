#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QtGlobal>

namespace kvp {

// A UID value of a property list: the object reference of keyed archives.
struct PropertyListUID {
  quint64 value = 0;
  friend bool operator==(const PropertyListUID&, const PropertyListUID&) = default;
};

}  // namespace kvp

Q_DECLARE_METATYPE(kvp::PropertyListUID)
