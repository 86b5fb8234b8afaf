#pragma once

#include "KvCCountry.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QString>

#include <memory>
#include <vector>

// Looks up the countries of the fixed table by ISO code, banking country code or name, and
// keeps each country it hands out for a code as one object. The cache is guarded: look-ups may
// come from any thread.
class KvCCountryManager {
 public:
  // The process-wide registry, created on first use with the standard country in its cache.
  static KvCCountryManager& sharedManager();
  // The shared registry's countryForIsoCode (the class-level look-up).
  static std::shared_ptr<KvCCountry> sharedCountryForIsoCode(const QString& isoCode);
  // The country of the current locale, else the United States.
  static std::shared_ptr<KvCCountry> standardCountry();

  // A registry of its own starts with an empty cache.
  KvCCountryManager() = default;
  KvCCountryManager(const KvCCountryManager&) = delete;
  KvCCountryManager& operator=(const KvCCountryManager&) = delete;

  // By ISO 3166 letter code in any case; null for a null code or one outside the table.
  std::shared_ptr<KvCCountry> countryForIsoCode(const QString& isoCode);
  // As above; a newly made country enters the cache only when `cacheCountry` is true.
  std::shared_ptr<KvCCountry> countryForIsoCodeCacheCountry(const QString& isoCode,
                                                            bool cacheCountry);
  // By banking country code: the cached countries first, then the table (a match is cached).
  std::shared_ptr<KvCCountry> countryForHBCICode(qint64 hbciCode);
  // New objects of all rows, in table order.
  std::vector<std::shared_ptr<KvCCountry>> allCountries() const;
  // A country named by free text: its two-letter code or its name, apart from letter case.
  std::shared_ptr<KvCCountry> findMatchingCountryForString(const QString& text);

  void addStandardCountryToCache();

 private:
  std::shared_ptr<KvCCountry> cached(const QString& upperIsoCode);
  // Puts `country` into the cache unless the code is there already; answers the cached object.
  std::shared_ptr<KvCCountry> insert(const std::shared_ptr<KvCCountry>& country);

  mutable QMutex m_mutex;
  QHash<QString, std::shared_ptr<KvCCountry>> m_cache;
};
