#pragma once

#include "Decimal.h"

#include <QtCore/QString>

// The text of an amount with as many decimals as its currency has: none for the yen, three for
// the Omani rial, two for the euro and for a code outside the currency table. Every setting but
// the decimals is the shared amount formatter's as it is at the call (the user's locale among
// them). Safe to call from any thread.
class KvCMinorUnitText {
 public:
  static QString numberText(const kvp::Decimal& amount, const QString& isoCode);
};
