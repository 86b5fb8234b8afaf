#pragma once

#include <QtCore/QString>

class KvCDStock;
class KvCDStockBuy;
class KvCDStockEntry;
class KvCDStockList;
class KvCStockManager;
class QObject;

// What the stock manager tells the depot's GUI controllers. The buy, entry and chart updates are
// optional: their defaults do nothing. Main thread only.
class KvCStockGuiProtocol {
 public:
  virtual ~KvCStockGuiProtocol() = default;
  // The tree of folders and stocks changed (added, deleted or moved).
  virtual void stockListsUpdated() = 0;
  // An attribute of `stock` changed; an empty key path means several or all.
  virtual void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) = 0;
  virtual void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) = 0;
  // The manager goes away; the controller drops its reference.
  virtual void stockManagerWillDeallocate(KvCStockManager* manager) = 0;
  virtual void updateStockBuyKeyPath(KvCDStockBuy* /*buy*/, const QString& /*keyPath*/) {}
  virtual void updateStockEntryKeyPath(KvCDStockEntry* /*entry*/, const QString& /*keyPath*/) {}
  // A cached chart was refilled; `dataSource` is the object the chart factory made.
  virtual void stockChartDataSourceUpdated(QObject* /*dataSource*/) {}
};
