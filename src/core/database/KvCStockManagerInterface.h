#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDStock;
class KvCDStockBuy;
class KvCDStockEntry;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the stock manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCStockManagerInterface {
 public:
  virtual ~KvCStockManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateStockLists() {}
  virtual void guiUpdateStockEntryListsForAllStocks() {}
  virtual void guiUpdateStockBuyListsForAllStocks() {}
  virtual void guiUpdateStockKeyPath(KvCDStock* /*stock*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateStockEntryKeyPath(KvCDStockEntry* /*entry*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateStockBuyKeyPath(KvCDStockBuy* /*buy*/, const QString& /*keyPath*/) {}
  virtual void onOpenDatabase() {}
  // Every folder's amount anew (the exchange rates changed); shown folders are told.
  virtual void updateAllStockListAmounts() {}
  virtual void databaseWillBeClosed() {}
  virtual void changeCurrencyForStockList(const QString& /*isoCode*/,
                                          kvp::ManagedObject* /*list*/) {}
  virtual void openDatabaseManagerWillDeallocate() {}
};
