#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerTotalTitleLayer.h"

class KvCDStockList;

// The title row of the stocks section: a shaded band with the word for the stocks and the total
// of the root depot. Selection does not change it. The section registers it with the stock
// manager, so the total follows every change of the root depot. Main thread only.
class KvStockTitleLayer : public KvOrganizerTotalTitleLayer, public KvCStockGuiProtocol {
 public:
  KvStockTitleLayer();
  ~KvStockTitleLayer() override;

  KvCDStockList* representedStockList() const;

  void updateFromRepresentedElement() override;

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager*) override {}
};
