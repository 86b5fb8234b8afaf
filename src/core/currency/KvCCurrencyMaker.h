#pragma once

#include "KvCCurrency.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

// The fixed table of the currencies the program knows (102 rows), class functions only. Shared
// with the widget program.
class KvCCurrencyMaker {
 public:
  // A new currency for an upper-case ISO 4217 code of the table; null for any other code.
  static std::shared_ptr<KvCCurrency> createCurrency(const QString& isoCode);
  // New objects of all rows, in table order.
  static std::vector<std::shared_ptr<KvCCurrency>> createAllCurrencies();
};
