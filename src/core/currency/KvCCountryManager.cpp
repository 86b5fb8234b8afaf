/*
 * Finds countries of the fixed table and keeps one shared object per ISO code in a hash guarded by
 * a mutex. A look-up by code, banking number or name tries the hash first, then builds objects
 * from the table with the lock released, and passes a match to insert, which settles which object
 * stays. The static functions work on one process-wide registry, whose hash already holds the
 * country of the locale when the first caller gets it.
 */
#include "KvCCountryManager.h"

#include "KvCCountryMaker.h"

#include <QtCore/QLocale>

KvCCountryManager& KvCCountryManager::sharedManager() {
  // Initialising a function-local static runs once even when several threads arrive together, so
  // nobody sees the registry before its standard country is in the hash.
  static KvCCountryManager* const shared = [] {
    static KvCCountryManager instance;
    instance.addStandardCountryToCache();
    return &instance;
  }();
  return *shared;
}

std::shared_ptr<KvCCountry> KvCCountryManager::sharedCountryForIsoCode(const QString& isoCode) {
  return sharedManager().countryForIsoCode(isoCode);
}

std::shared_ptr<KvCCountry> KvCCountryManager::standardCountry() {
  const QString code = QLocale::territoryToCode(QLocale().territory());
  std::shared_ptr<KvCCountry> country;
  if (!code.isEmpty()) country = sharedManager().countryForIsoCode(code);
  return country ? country : sharedManager().countryForIsoCode(QStringLiteral("US"));
}

void KvCCountryManager::addStandardCountryToCache() {
  const QString code = QLocale::territoryToCode(QLocale().territory()).toUpper();
  std::shared_ptr<KvCCountry> country = KvCCountryMaker::createCountry(code);
  // The fallback must be a row of the table, because insert dereferences its argument.
  if (!country) country = KvCCountryMaker::createCountry(QStringLiteral("US"));
  insert(country);
}

std::shared_ptr<KvCCountry> KvCCountryManager::cached(const QString& upperIsoCode) {
  QMutexLocker lock(&m_mutex);
  return m_cache.value(upperIsoCode);
}

std::shared_ptr<KvCCountry> KvCCountryManager::insert(const std::shared_ptr<KvCCountry>& country) {
  QMutexLocker lock(&m_mutex);
  auto it = m_cache.constFind(country->iso_code());
  // The first object stays and the caller's new one is dropped, so two threads that miss the same
  // code end up with the same country.
  if (it != m_cache.constEnd()) return *it;  // another thread was first
  m_cache.insert(country->iso_code(), country);
  return country;
}

std::shared_ptr<KvCCountry> KvCCountryManager::countryForIsoCode(const QString& isoCode) {
  return countryForIsoCodeCacheCountry(isoCode, true);
}

std::shared_ptr<KvCCountry> KvCCountryManager::countryForIsoCodeCacheCountry(const QString& isoCode,
                                                                             bool cacheCountry) {
  if (isoCode.isNull()) return nullptr;
  const QString code = isoCode.toUpper();
  if (auto country = cached(code)) return country;
  std::shared_ptr<KvCCountry> country = KvCCountryMaker::createCountry(code);
  if (!country) return nullptr;
  // With cacheCountry false the new object belongs to the caller alone, and a later call makes
  // another one. A country already in the hash was returned above, whatever the flag.
  return cacheCountry ? insert(country) : country;
}

std::shared_ptr<KvCCountry> KvCCountryManager::countryForHBCICode(qint64 hbciCode) {
  {
    // The lock must end with this block: insert below locks the same non-recursive mutex and would
    // otherwise deadlock.
    QMutexLocker lock(&m_mutex);
    for (const auto& country : std::as_const(m_cache))
      if (country->hbci_code() == hbciCode) return country;
  }
  for (const auto& country : KvCCountryMaker::createAllCountries())
    if (country->hbci_code() == hbciCode) return insert(country);
  return nullptr;
}

std::vector<std::shared_ptr<KvCCountry>> KvCCountryManager::allCountries() const {
  return KvCCountryMaker::createAllCountries();
}

std::shared_ptr<KvCCountry> KvCCountryManager::findMatchingCountryForString(const QString& text) {
  if (text.isEmpty()) return nullptr;
  const QString lower = text.toLower();
  const bool twoCharacters = text.size() == 2;
  const QString upper = text.toUpper();
  // "de" matches the code "DE" through the upper-case form, while text of any other length is
  // compared with the names only.
  const auto matches = [&](const KvCCountry& country) {
    return country.name().toLower() == lower || country.fallback_name().toLower() == lower ||
           (twoCharacters && country.iso_code() == upper);
  };
  {
    QMutexLocker lock(&m_mutex);
    for (const auto& country : std::as_const(m_cache))
      if (matches(*country)) return country;
  }
  for (const auto& country : KvCCountryMaker::createAllCountries())
    if (matches(*country)) return insert(country);
  return nullptr;
}
