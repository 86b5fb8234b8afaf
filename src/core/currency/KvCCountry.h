#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>

class KvCCurrency;

// A country as the registry knows it: ISO 3166 letter code, display name, the ISO 4217 code of
// its currency and the numeric banking country code stored in accounts (280 for Germany).
// Properties are set when the object is made and not guarded: read them from any thread only
// after that.
class KvCCountry {
 public:
  // The display name is the localised name of the code (table "KvCCountries", key
  // "<CODE>_NAME"), else `fallbackName`.
  KvCCountry(const QString& isoCode, const QString& fallbackName, const QString& currencyCode);

  const QString& iso_code() const { return m_isoCode; }
  void setIso_code(const QString& isoCode) { m_isoCode = isoCode; }
  const QString& name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  const QString& fallback_name() const { return m_fallbackName; }
  void setFallback_name(const QString& fallbackName) { m_fallbackName = fallbackName; }
  const QString& currency_code() const { return m_currencyCode; }
  void setCurrency_code(const QString& currencyCode) { m_currencyCode = currencyCode; }
  // The shared currency registry's object for `currency_code`, looked up on each call; null when
  // the code is empty or not in the currency table.
  std::shared_ptr<KvCCurrency> currency() const;
  qint64 hbci_code() const { return m_hbciCode; }
  void setHbci_code(qint64 hbciCode) { m_hbciCode = hbciCode; }

  // Equal ISO codes.
  bool isEqual(const KvCCountry& other) const { return m_isoCode == other.m_isoCode; }
  qint64 hash() const { return m_hbciCode; }

 private:
  QString m_isoCode;
  QString m_name;
  QString m_fallbackName;
  QString m_currencyCode;
  qint64 m_hbciCode = 0;
};
