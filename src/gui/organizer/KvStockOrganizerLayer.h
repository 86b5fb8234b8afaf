#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerListRowLayer.h"

#include <cstdint>

class KvCDStock;

// One stock in the organizer: stock icon, name, the time of the last quote update and one
// amount whose meaning the preferences choose (current rate, value of the holding, or profit or
// loss). Registered with the stock manager (not owned) while it has one. Main thread only.
class KvStockOrganizerLayer : public KvOrganizerListRowLayer, public KvCStockGuiProtocol {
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
  void removeFromSuperlayerAndManager() override;

  // 0 current rate, 1 value of the holding, 2 profit or loss.
  uint64_t stockValueDisplayMode() const { return stockValueDisplayMode_; }
  void stockDisplayModeChanged();

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayersAnimated(bool animated) override;

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList*, const QString&) override {}
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

  // The line under the title.
  KvTextLayer* subtext1Layer() const { return subtextLayer(); }

 private:
  KvCStockManager* stockManager_ = nullptr;  // not owned
  uint64_t stockValueDisplayMode_ = 0;
};
