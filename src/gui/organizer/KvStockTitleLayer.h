#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerTotalTitleLayer.h"

class KvCDStockList;
class KvCStockManager;

// The title row of the stocks section: a shaded band with the word for the stocks and the total
// of the root depot. Selection does not change it. The section registers it with the stock
// manager, so the total follows every change of the root depot. Main thread only.
class KvStockTitleLayer : public KvOrganizerTotalTitleLayer, public KvCStockGuiProtocol {
 public:
  KvStockTitleLayer();
  ~KvStockTitleLayer() override;

  KvCDStockList* representedStockList() const;
  // The manager (not owned) that names the currencies a total lacks rates for.
  void setStockManager(KvCStockManager* manager) { stockManager_ = manager; }

  void updateFromRepresentedElement() override;

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager*) override { stockManager_ = nullptr; }

 private:
  KvCStockManager* stockManager_ = nullptr;  // not owned
};
