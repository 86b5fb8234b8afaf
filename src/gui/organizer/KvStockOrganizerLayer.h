#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class KvAmountLayerCtrl;
class KvCDStock;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;

// One stock in the organizer: stock icon, name, the time of the last quote update and one
// amount whose meaning the preferences choose (current rate, value of the holding, or profit or
// loss). Registered with the stock manager (not owned) while it has one. Coordinates are the
// row's own, y up. Main thread only.
class KvStockOrganizerLayer : public KvOrganizerStdElementLayer, public KvCStockGuiProtocol {
 public:
  static const QString kDisplayModeKey;  // "KvAppSettingsStocksOrganizerDisplayModeKey"
  // "KvAppSettingsStocksOrganizerDisplayModeChangedNotification"
  static const QString kDisplayModeChangedNotification;

  KvStockOrganizerLayer();
  ~KvStockOrganizerLayer() override;

  KvCDStock* representedStock() const;
  void setRepresentedStock(KvCDStock* stock);
  KvCStockManager* stockManager() const { return stockManager_; }
  void setStockManager(KvCStockManager* manager);
  void removeFromSuperlayerAndManager();

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode);
  // 0 current rate, 1 value of the holding, 2 profit or loss.
  uint64_t stockValueDisplayMode() const { return stockValueDisplayMode_; }
  void stockDisplayModeChanged();

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList*, const QString&) override {}
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvTextLayer* subtext1Layer() const { return subtext1Layer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvOrganizerColorMarkLayer* colorMarkLayer() const { return colorMarkLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  KvCStockManager* stockManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  uint64_t stockValueDisplayMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 18, subTextFieldHeight_ = 18;
  double borderSizeX_ = 6, borderSizeY_ = 4;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtext1Layer_;
  QObject context_;
};
