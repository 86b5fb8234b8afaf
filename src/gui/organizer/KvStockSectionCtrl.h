#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerTreeSectionCtrl.h"

#include <memory>

class KvStockTitleLayer;

// The stocks part of the organizer: the title row on top, then the tree of depots and stocks.
// The section and its title row are registered with the stock manager (not owned) while it has
// one. Main thread only.
class KvStockSectionCtrl : public KvOrganizerTreeSectionCtrl, public KvCStockGuiProtocol {
 public:
  KvStockSectionCtrl();
  ~KvStockSectionCtrl() override;

  KvCDStockList* mainStockList() const { return mainStockList_; }
  // Keeps the root list and hands it to the title row; does not rebuild.
  void setMainStockList(KvCDStockList* list);
  KvCStockManager* stock_manager() const { return stockManager_; }
  void setStock_manager(KvCStockManager* manager);
  KvStockTitleLayer* titleLayer() const { return titleLayer_.get(); }
  const std::shared_ptr<KvLayer>& stockSectionLayer() const { return sectionLayer(); }

  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  double stockRowHeight() const { return elementRowHeight_; }
  double stockDistance() const { return rowDistance(); }

  // KvCStockGuiProtocol.
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  RowSizes rowSizesForMode(uint32_t mode) const override;
  kvp::ManagedObject* rootList() const override;
  std::vector<kvp::ManagedObject*> membersOfList(const kvp::ManagedObject* list) const override;
  std::shared_ptr<KvOrganizerStdElementLayer> makeRow(kvp::ManagedObject* element) override;
  KvOrganizerStdElementLayer* preparedHeadRow() override;

 private:
  KvCDStockList* mainStockList_ = nullptr;   // owned by the context
  KvCStockManager* stockManager_ = nullptr;  // not owned
  std::shared_ptr<KvStockTitleLayer> titleLayer_;
};
