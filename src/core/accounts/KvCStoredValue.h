#pragma once

#include "Decimal.h"
#include "ManagedObject.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

// Reading stored attributes so that "never set" stays apart from a value: an unset decimal reads
// as NaN, not as zero.
class KvCStoredValue {
 public:
  static kvp::Decimal decimal(const kvp::ManagedObject* object, const QString& key) {
    const QVariant value = object->valueForKey(key);
    return value.isNull() ? kvp::Decimal::notANumber() : value.value<kvp::Decimal>();
  }
};
