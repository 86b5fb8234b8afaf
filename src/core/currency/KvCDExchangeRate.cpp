/*
 * Wraps the untyped key-value storage of a managed object in typed getters and setters for the
 * attributes of one stored rate. Setters turn a null string, NaN or an invalid date into an empty
 * QVariant, so an absent value has one stored form. Inserting a record first registers the class
 * with the object factory.
 */
#include "KvCDExchangeRate.h"

#include "ManagedObjectContext.h"
#include "ManagedObjectFactory.h"

#include <mutex>

const QString KvCDExchangeRate::EntityName = QStringLiteral("ExchangeRate");

void KvCDExchangeRate::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    kvp::ManagedObjectFactory::registerClass<KvCDExchangeRate>(QStringLiteral("KvCDExchangeRate"));
  });
}

// Registration must come first: unless the factory knows this class when the context makes the
// record, the cast yields null.
KvCDExchangeRate* KvCDExchangeRate::insertNewObjectInContext(kvp::ManagedObjectContext* context) {
  if (!context) return nullptr;
  registerClass();
  return dynamic_cast<KvCDExchangeRate*>(context->insertNewObjectForEntityForName(EntityName));
}

QString KvCDExchangeRate::from_currency() const {
  return stringValue(QStringLiteral("from_currency"));
}
void KvCDExchangeRate::setFrom_currency(const QString& value) {
  setValueForKey(value.isNull() ? QVariant() : QVariant(value), QStringLiteral("from_currency"));
}
QString KvCDExchangeRate::to_currency() const { return stringValue(QStringLiteral("to_currency")); }
void KvCDExchangeRate::setTo_currency(const QString& value) {
  setValueForKey(value.isNull() ? QVariant() : QVariant(value), QStringLiteral("to_currency"));
}
kvp::Decimal KvCDExchangeRate::exchange_rate() const {
  const QVariant value = valueForKey(QStringLiteral("exchange_rate"));
  // A missing rate comes back as NaN, the same value that the setter turns into an empty entry.
  return value.isNull() ? kvp::Decimal::notANumber()
                        : decimalValue(QStringLiteral("exchange_rate"));
}
void KvCDExchangeRate::setExchange_rate(const kvp::Decimal& value) {
  setValueForKey(value.isNaN() ? QVariant() : QVariant::fromValue(value),
                 QStringLiteral("exchange_rate"));
}
qint32 KvCDExchangeRate::source() const { return qint32(integerValue(QStringLiteral("source"))); }
void KvCDExchangeRate::setSource(qint32 value) { setValueForKey(value, QStringLiteral("source")); }
QDateTime KvCDExchangeRate::date() const { return dateValue(QStringLiteral("date")); }
void KvCDExchangeRate::setDate(const QDateTime& value) {
  setValueForKey(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("date"));
}
