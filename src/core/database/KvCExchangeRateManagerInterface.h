#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the exchange-rate manager of the database's own exchange-rate
// store. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCExchangeRateManagerInterface {
 public:
  virtual ~KvCExchangeRateManagerInterface() = default;
  // Saves the exchange-rate store (and its encrypted copy when protected); false on failure.
  virtual bool saveForiCloudSync(KvErrorPtr* /*error*/) { return true; }
  virtual void setHasSyncableChanges() {}
  // The handle it belongs to (not owned); null when the handle goes away.
  virtual void setOpenDBManager(KvCOpenDatabaseManager* /*manager*/) {}
  // Stores a rate the user gave: one `from` (ISO code) is worth `rate` of `to` from the day of
  // `date` on, until a newer rate exists. False when it was not stored (a rate not above 0, an
  // unknown currency, a store that does not open).
  virtual bool setUserExchangeRateFromToForDate(const kvp::Decimal& /*rate*/,
                                                const QString& /*from*/, const QString& /*to*/,
                                                const QDateTime& /*date*/) {
    return false;
  }
};
