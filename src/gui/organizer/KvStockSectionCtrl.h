#pragma once

#include "KvCStockGuiProtocol.h"
#include "KvOrganizerSectionCtrl.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class KvStockTitleLayer;

// The stocks part of the organizer: the title row on top, then one row per depot and stock in
// tree pre-order; members of closed depots keep hidden rows stacked on their depot's row.
// Rebuilds reuse rows by element identity. The section and its title row are registered with
// the stock manager (not owned) while it has one. Main thread only.
class KvStockSectionCtrl : public KvOrganizerSectionCtrl, public KvCStockGuiProtocol {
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

  double rebuiltObjects() override;
  // The height of the rows of a depot's members (whole points).
  uint64_t neededHeightForListObjects(const KvCDStockList* list) const;
  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  void updateCellSizes() override;
  uint32_t cellMode() const { return cellMode_; }
  // Any mode other than 2 and 3 is mode 1; an unchanged mode does nothing, a new one rebuilds.
  void setCellMode(uint64_t mode);
  double folderRowHeight() const { return folderRowHeight_; }
  double stockRowHeight() const { return stockRowHeight_; }
  double stockDistance() const { return stockDistance_; }
  double rowDistance() const override { return stockDistance_; }

  // KvCStockGuiProtocol.
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  QRectF folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const override;

 private:
  using Recycled =
      std::unordered_map<const kvp::ManagedObject*, std::shared_ptr<KvOrganizerStdElementLayer>>;
  double buildStockLayerFor(const KvCDStockList* list, double pos, double depth, bool hidden,
                            const QRectF& hiddenFrame, Recycled* recycled);
  void removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row);

  KvCDStockList* mainStockList_ = nullptr;   // owned by the context
  KvCStockManager* stockManager_ = nullptr;  // not owned
  std::shared_ptr<KvStockTitleLayer> titleLayer_;
  uint32_t cellMode_ = 0;
  double rowWidth_ = 200;
  double folderRowHeight_ = 44, stockRowHeight_ = 44, stockDistance_ = 8;
};
