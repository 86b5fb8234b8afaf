#pragma once

#include "KvCCurrency.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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

  // How amounts of one currency are written, beyond its code and symbol.
  struct AmountForms {
    // The digits after the decimal point an amount has (the ISO 4217 minor unit): 0 for the
    // yen, 2 for the rupiah, 3 for the Omani rial; -1 for a code outside the table.
    int minorUnitDigits = -1;
    // The other signs the currency is written with in its own country ("Rs." and "\u20B9" for
    // the rupee, "S/" for the sol), each as written, its point included.
    QStringList localForms;
    // Whether its amounts are grouped in lakhs and crores ("12,34,567.00": the last group of
    // three digits, the others of two).
    bool lakhGroups = false;
  };
  // The forms of the currency of an upper-case ISO 4217 code of the table; minorUnitDigits -1
  // and nothing else for any other code.
  static AmountForms amountFormsOf(const QString& isoCode);
};
