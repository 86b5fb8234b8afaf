#pragma once

#include "ObjectID.h"

#include <QtCore/QList>

namespace kvp {

// What a store answers to a request:
//  - fetch with result type ManagedObjects or ObjectIDs: `objectIDs`, in result order;
//  - fetch with result type Count: `count`;
//  - save: nothing (an empty result).
struct StoreRequestResult {
    QList<ObjectID> objectIDs;
    qint64 count = 0;
};

}  // namespace kvp
