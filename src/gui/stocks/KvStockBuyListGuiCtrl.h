#pragma once

#include "KvStockGeneralListGuiCtrl.h"

class KvCDStockBuy;
class KvStockBuyInspectorGuiCtrl;

// The buys and sales of one stock, newest first, with the buy inspector beside them; the list
// follows the stock manager's reports (a new, changed or deleted buy). Main thread only.
class KvStockBuyListGuiCtrl : public KvStockGeneralListGuiCtrl {
 public:
  KvStockBuyListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock);
  ~KvStockBuyListGuiCtrl() override;

  // The buys become the records, newest date and time first; a reload keeps the selected row.
  void setStockBuys(const QList<KvCDStockBuy*>& buys);
  KvStockBuyInspectorGuiCtrl* buyInspector() const;
  void addStockItemAction() override;

  void updateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;

 protected:
  QStringList headerTitleArray() const override;
  QWidget* stockListRowItemCellViewForRow(int row) override;
  QDateTime dateOfRecord(const kvp::ManagedObject* record) const override;
  bool deleteRecord(kvp::ManagedObject* record) override;
  void inspectRecord(kvp::ManagedObject* record) override;
};
