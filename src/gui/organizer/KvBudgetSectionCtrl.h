#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerTreeSectionCtrl.h"

#include <memory>

class KvBudgetTitleLayer;

// The budgets part of the organizer: the title row on top, then the tree of budget folders and
// budgets. The section (not its title row, which shows no element) is registered with the budget
// manager (not owned) while it has one. Main thread only.
class KvBudgetSectionCtrl : public KvOrganizerTreeSectionCtrl, public KvCBudgetsGuiProtocol {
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

  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  double budgetRowHeight() const { return elementRowHeight_; }
  double budgetDistance() const { return rowDistance(); }

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {}
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  RowSizes rowSizesForMode(uint32_t mode) const override;
  kvp::ManagedObject* rootList() const override;
  std::vector<kvp::ManagedObject*> membersOfList(const kvp::ManagedObject* list) const override;
  std::shared_ptr<KvOrganizerStdElementLayer> makeRow(kvp::ManagedObject* element) override;
  KvOrganizerStdElementLayer* preparedHeadRow() override;

 private:
  KvCDBudgetList* mainBudgetList_ = nullptr;   // owned by the context
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
  std::shared_ptr<KvBudgetTitleLayer> titleLayer_;
};
