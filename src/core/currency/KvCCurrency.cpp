/*
 * Holds the data of one currency and guards its texts with one mutex per object, while the numbers
 * are atomics. One constructor takes the names as given, the other looks them up in the
 * localisation table once, so later reads return the stored text.
 */
#include "KvCCurrency.h"

#include "Localization.h"

#include <QtCore/QDebug>

namespace {

// The localised text of `key` in the currency names table, else `fallback`.
QString localizedOr(const QString& key, const QString& fallback) {
  const QString localized =
      kvp::Localization::localizedStringOrEmpty(key, QStringLiteral("KvCCurrencies"));
  // A missing text may come back empty or as the key itself; without the second test a name could
  // read "EUR_NAME".
  return (localized.isEmpty() || localized == key) ? fallback : localized;
}

}  // namespace

KvCCurrency::KvCCurrency(NamesAsGiven, const QString& isoCode, quint64 isoNum, const QString& name,
                         const QString& subunitName, const QString& symbol)
    : m_isoCode(isoCode),
      m_name(name),
      m_subunitName(subunitName),
      m_symbol(symbol),
      m_isoNum(isoNum),
      m_division(100) {}

KvCCurrency::KvCCurrency(const QString& isoCode, quint64 isoNum, const QString& fallbackName,
                         const QString& fallbackSubunitName, const QString& symbol,
                         quint64 division)
    : m_isoCode(isoCode),
      m_name(localizedOr(isoCode + QStringLiteral("_NAME"), fallbackName)),
      m_subunitName(localizedOr(isoCode + QStringLiteral("_SUBUNIT_NAME"), fallbackSubunitName)),
      m_symbol(symbol),
      m_isoNum(isoNum),
      m_division(division) {}

QString KvCCurrency::iso_code() const {
  std::lock_guard lock(m_mutex);
  return m_isoCode;
}

void KvCCurrency::setIso_code(const QString& isoCode) {
  std::lock_guard lock(m_mutex);
  m_isoCode = isoCode;
}

QString KvCCurrency::name() const {
  std::lock_guard lock(m_mutex);
  return m_name;
}

void KvCCurrency::setName(const QString& name) {
  std::lock_guard lock(m_mutex);
  m_name = name;
}

QString KvCCurrency::subunit_name() const {
  std::lock_guard lock(m_mutex);
  return m_subunitName;
}

void KvCCurrency::setSubunit_name(const QString& subunitName) {
  std::lock_guard lock(m_mutex);
  m_subunitName = subunitName;
}

QString KvCCurrency::symbol() const {
  std::lock_guard lock(m_mutex);
  return m_symbol;
}

void KvCCurrency::setSymbol(const QString& symbol) {
  std::lock_guard lock(m_mutex);
  m_symbol = symbol;
}

bool KvCCurrency::isEqualToCurrency(const KvCCurrency& other) const {
  // The two codes are read one after the other, each under its own object's lock. The locks are
  // not held together, so a.isEqualToCurrency(b) and b.isEqualToCurrency(a) can run at once
  // without deadlock.
  return this == &other || iso_code() == other.iso_code();
}

QString KvCCurrency::description() const {
  // Holding the lock throughout gives four texts of the same moment. The members are read directly
  // because the getters would lock this non-recursive mutex again.
  std::lock_guard lock(m_mutex);
  return QStringLiteral("ISO: %1/%2 Name: %3 Subunit: %4 Symbol %5")
      .arg(m_isoCode, QString::number(m_isoNum.load(std::memory_order_relaxed)), m_name,
           m_subunitName, m_symbol);
}

void KvCCurrency::print() const { qInfo().noquote() << description(); }
