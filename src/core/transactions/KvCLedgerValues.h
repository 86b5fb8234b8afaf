#pragma once

#include "Decimal.h"
#include "KvCNumberFormatter.h"
#include "KvCStoredValue.h"
#include "ManagedObject.h"

#include <QtCore/QString>

// Small value helpers shared by the ledger's sources: unset decimals read as NaN, and every
// sum and difference of balances is rounded to cents.
class KvCLedgerValues {
 public:
  static kvp::Decimal stored(const kvp::ManagedObject* object, const QString& key) {
    return KvCStoredValue::decimal(object, key);
  }
  // NaN reads as 0.
  static kvp::Decimal orZero(const kvp::Decimal& value) {
    return value.isNaN() ? kvp::Decimal::zero() : value;
  }
  static kvp::Decimal cents(const kvp::Decimal& value) {
    return value.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
  }
  static kvp::Decimal add(const kvp::Decimal& a, const kvp::Decimal& b) {
    return cents(orZero(a) + orZero(b));
  }
  static kvp::Decimal sub(const kvp::Decimal& a, const kvp::Decimal& b) {
    return cents(orZero(a) - orZero(b));
  }
};
