#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class KvAmountLayerCtrl;
class KvCDStockList;
class KvFolderIndicatorLayer;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;

// One depot in the organizer: folder icon with the open/closed triangle, name, the count of
// stocks inside (sub-depots included), the depot's total and the colour mark. A click on the
// icon (`folderClickZone`) opens or closes the depot through the section. Registered with the
// stock manager (not owned) while it has one. Coordinates are the row's own, y up. Main thread
// only.
class KvStockListOrganizerLayer : public KvOrganizerStdElementLayer, public KvCStockGuiProtocol {
 public:
  KvStockListOrganizerLayer();
  ~KvStockListOrganizerLayer() override;

  KvCDStockList* representedStockList() const;
  void setRepresentedStockList(KvCDStockList* list);
  KvCStockManager* stockManager() const { return stockManager_; }
  void setStockManager(KvCStockManager* manager);
  void removeFromSuperlayerAndManager();

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode);
  // The icon's frame in the row's coordinates.
  QRectF folderClickZone() const;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvTextLayer* subtextLayer() const { return subtextLayer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvFolderIndicatorLayer* folderIndicatorLayer() const { return folderIndicatorLayer_.get(); }
  KvOrganizerColorMarkLayer* colorMarkLayer() const { return colorMarkLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  KvCStockManager* stockManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  double borderSizeX_ = 6, borderSizeY_ = 4;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvFolderIndicatorLayer> folderIndicatorLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtextLayer_;
  QObject context_;
};
