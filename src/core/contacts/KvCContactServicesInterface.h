#pragma once

#include "KvCContactCountry.h"

#include <optional>

// What the contact manager needs of the country registry, which is built after it: finding a
// country by a name or code typed by a person or taken from an address book. The application
// installs an implementation over the registry; this default knows no country, so addresses are
// taken over without country. Main thread only.
class KvCContactServicesInterface {
 public:
  virtual ~KvCContactServicesInterface() = default;
  // The registry's country whose name or code matches `text`; none when it knows none.
  virtual std::optional<KvCContactCountry> findMatchingCountryForString(const QString& /*text*/) {
    return std::nullopt;
  }
};
