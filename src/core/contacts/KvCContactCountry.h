#pragma once

#include <QtCore/QString>

// A country argument of the contact manager: the country registry's ISO 3166 letter code (kept
// by addresses) and its numeric banking code (kept by bank relations). A value with neither
// stands for an argument that is not a country, which clears the stored country where the
// operation says so. Plain value.
struct KvCContactCountry {
  QString iso_code;
  qint64 hbci_code = 0;

  bool isCountry() const { return !iso_code.isEmpty() || hbci_code != 0; }
};
