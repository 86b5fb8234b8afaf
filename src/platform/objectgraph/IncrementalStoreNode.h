#pragma once

#include "ObjectID.h"

#include <QtCore/QVariantMap>

namespace kvp {

// A store's answer for the attribute values of one object: its ID, attribute name to value
// (attributes left out or invalid are nil; relationships are not included, they are asked
// for one by one) and the row version.
struct IncrementalStoreNode {
  ObjectID objectID;
  QVariantMap values;
  qint64 version = 0;
};

}  // namespace kvp
