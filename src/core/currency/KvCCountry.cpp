/*
 * Resolves a country's display name once, at construction, and its currency anew on each call; the
 * numeric code stays 0 until set separately.
 */
#include "KvCCountry.h"

#include "KvCCurrencyManager.h"
#include "Localization.h"

KvCCountry::KvCCountry(const QString& isoCode, const QString& fallbackName,
                       const QString& currencyCode)
    : m_isoCode(isoCode), m_fallbackName(fallbackName), m_currencyCode(currencyCode) {
  const QString key = isoCode + QStringLiteral("_NAME");
  const QString localized =
      kvp::Localization::localizedStringOrEmpty(key, QStringLiteral("KvCCountries"));
  // A look-up that echoes the key, such as "DE_NAME", counts as no translation.
  m_name = (localized.isEmpty() || localized == key) ? fallbackName : localized;
}

std::shared_ptr<KvCCurrency> KvCCountry::currency() const {
  return m_currencyCode.isEmpty() ? nullptr
                                  : KvCCurrencyManager::sharedCurrencyForIsoCode(m_currencyCode);
}
