#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerSectionCtrl.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class KvBudgetTitleLayer;

// The budgets part of the organizer: the title row on top, then one row per budget folder and
// budget in tree pre-order; members of closed folders keep hidden rows stacked on their folder's
// row. Rebuilds reuse rows by element identity. The section (not its title row, which shows no
// element) is registered with the budget manager (not owned) while it has one. Main thread only.
class KvBudgetSectionCtrl : public KvOrganizerSectionCtrl, public KvCBudgetsGuiProtocol {
 public:
  KvBudgetSectionCtrl();
  ~KvBudgetSectionCtrl() override;

  KvCDBudgetList* mainBudgetList() const { return mainBudgetList_; }
  // Keeps the root list; does not rebuild.
  void setMainBudgetList(KvCDBudgetList* list);
  KvCBudgetManager* budget_manager() const { return budgetManager_; }
  void setBudget_manager(KvCBudgetManager* manager);
  KvBudgetTitleLayer* titleLayer() const { return titleLayer_.get(); }
  const std::shared_ptr<KvLayer>& budgetSectionLayer() const { return sectionLayer(); }

  double rebuiltObjects() override;
  // The height of the rows of a folder's members (whole points).
  uint64_t neededHeightForListObjects(const KvCDBudgetList* list) const;
  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  void updateCellSizes() override;
  uint32_t cellMode() const { return cellMode_; }
  // Any mode other than 2 and 3 is mode 1; an unchanged mode does nothing, a new one rebuilds.
  void setCellMode(uint64_t mode);
  double folderRowHeight() const { return folderRowHeight_; }
  double budgetRowHeight() const { return budgetRowHeight_; }
  double budgetDistance() const { return budgetDistance_; }
  double rowDistance() const override { return budgetDistance_; }

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {}
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  QRectF folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const override;

 private:
  using Recycled =
      std::unordered_map<const kvp::ManagedObject*, std::shared_ptr<KvOrganizerStdElementLayer>>;
  double buildBudgetLayerFor(const KvCDBudgetList* list, double pos, double depth, bool hidden,
                             const QRectF& hiddenFrame, Recycled* recycled);
  void removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row);

  KvCDBudgetList* mainBudgetList_ = nullptr;   // owned by the context
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
  std::shared_ptr<KvBudgetTitleLayer> titleLayer_;
  uint32_t cellMode_ = 0;
  double rowWidth_ = 200;
  double folderRowHeight_ = 44, budgetRowHeight_ = 44, budgetDistance_ = 8;
};
