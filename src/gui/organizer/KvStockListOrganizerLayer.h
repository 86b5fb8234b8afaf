#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerListRowLayer.h"

class KvCDStockList;

// One depot in the organizer: folder icon with the open/closed triangle, name, the count of
// stocks inside (sub-depots included), the depot's total and the colour mark. A click on the
// icon (`folderClickZone`) opens or closes the depot through the section. Registered with the
// stock manager (not owned) while it has one. Main thread only.
class KvStockListOrganizerLayer : public KvOrganizerListRowLayer, public KvCStockGuiProtocol {
 public:
  KvStockListOrganizerLayer();
  ~KvStockListOrganizerLayer() override;

  KvCDStockList* representedStockList() const;
  void setRepresentedStockList(KvCDStockList* list);
  KvCStockManager* stockManager() const { return stockManager_; }
  void setStockManager(KvCStockManager* manager);
  void removeFromSuperlayerAndManager() override;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayersAnimated(bool animated) override;

  // KvCStockGuiProtocol.
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

 private:
  KvCStockManager* stockManager_ = nullptr;  // not owned
};
