#pragma once

#include "DictionaryRows.h"
#include "ObjectID.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

namespace kvp {

// What a store answers to a request:
//  - fetch with result type ManagedObjects or ObjectIDs: `objectIDs`, in result order;
//  - fetch with result type Count: `count`;
//  - fetch with result type Dictionaries: `dictionaries`, or the same by column in `rows`;
//  - save: nothing (an empty result).
struct StoreRequestResult {
  QList<ObjectID> objectIDs;
  qint64 count = 0;
  // Fetch with result type Dictionaries: the rows or groups.
  QList<QVariantMap> dictionaries;
  DictionaryRows rows;
};

}  // namespace kvp
