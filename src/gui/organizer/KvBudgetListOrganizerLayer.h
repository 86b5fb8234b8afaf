#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerListRowLayer.h"

class KvCDBudgetList;

// One budget folder in the organizer: folder icon with the open/closed triangle, name and the
// colour mark; it shows no amount. A click on the icon (`folderClickZone`) opens or closes the
// folder through the section. Registered with the budget manager (not owned) while it has one.
// Main thread only.
class KvBudgetListOrganizerLayer : public KvOrganizerListRowLayer, public KvCBudgetsGuiProtocol {
 public:
  KvBudgetListOrganizerLayer();
  ~KvBudgetListOrganizerLayer() override;

  KvCDBudgetList* representedBudgetList() const;
  void setRepresentedBudgetList(KvCDBudgetList* list);
  KvCBudgetManager* budget_manager() const { return budgetManager_; }
  void setBudget_manager(KvCBudgetManager* manager);
  void removeFromSuperlayerAndManager() override;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayersAnimated(bool animated) override;

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override {}
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {}
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 private:
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
};
