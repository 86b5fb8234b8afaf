#pragma once

#include "KvCCountry.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

// The fixed table of the countries the program knows (69 rows), class functions only.
class KvCCountryMaker {
 public:
  // A new country for an upper-case ISO 3166 code of the table; null for any other code.
  static std::shared_ptr<KvCCountry> createCountry(const QString& isoCode);
  // New objects of all rows, in table order.
  static std::vector<std::shared_ptr<KvCCountry>> createAllCountries();
};
