#pragma once

#include "Decimal.h"
#include "ManagedObject.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

// One stored exchange rate of the exchange-rate store (entity "ExchangeRate"): the rate from
// one currency into another on a day (12:00:00 of the day), and where it came from. The store
// is local to each database and is not synchronised, so the entity has no sync identity.
// Thread: the thread of its context.
class KvCDExchangeRate : public kvp::ManagedObject {
 public:
  using kvp::ManagedObject::ManagedObject;

  static const QString EntityName;  // "ExchangeRate"
  // Makes the object graph create this class for the entity (once per process).
  static void registerClass();
  // A new record inserted into `context` (null when the context refuses).
  static KvCDExchangeRate* insertNewObjectInContext(kvp::ManagedObjectContext* context);

  QString from_currency() const;
  void setFrom_currency(const QString& value);
  QString to_currency() const;
  void setTo_currency(const QString& value);
  // NaN when none is stored.
  kvp::Decimal exchange_rate() const;
  void setExchange_rate(const kvp::Decimal& value);
  // 0 when none is stored.
  qint32 source() const;
  void setSource(qint32 value);
  QDateTime date() const;
  void setDate(const QDateTime& value);
};
