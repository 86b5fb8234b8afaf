#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <memory>

class KvAmountLayerCtrl;
class KvCDStockList;
class KvTextLayer;

// The title row of the stocks section: a shaded band with the word for the stocks and the total
// of the root depot. Selection does not change it. The section registers it with the stock
// manager, so the total follows every change of the root depot. Main thread only.
class KvStockTitleLayer : public KvOrganizerStdElementLayer, public KvCStockGuiProtocol {
 public:
  KvStockTitleLayer();
  ~KvStockTitleLayer() override;

  KvCDStockList* representedStockList() const;

  void updateFromRepresentedElement() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager*) override {}

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  QObject context_;
};
