#pragma once

#include "KvCBudgetsGuiProtocol.h"
#include "KvOrganizerListRowLayer.h"

class KvCDBudget;
class QVariant;

// One budget in the organizer: budget icon tinted by the budget's state, name, period and the
// remaining amount coloured by the state. While the budget manager computes the budget the row
// keeps the last known amount in grey. Registered with the budget manager (not owned) while it
// has one. Main thread only.
class KvBudgetOrganizerLayer : public KvOrganizerListRowLayer, public KvCBudgetsGuiProtocol {
 public:
  static const QString kColorsChangedNotification;  // "ColorsChanged"

  KvBudgetOrganizerLayer();
  ~KvBudgetOrganizerLayer() override;

  KvCDBudget* representedBudget() const;
  void setRepresentedBudget(KvCDBudget* budget);
  KvCBudgetManager* budget_manager() const { return budgetManager_; }
  void setBudget_manager(KvCBudgetManager* manager);
  void removeFromSuperlayerAndManager() override;

  // The icon's border tint for a state (none: under computation).
  static KvColor tintForStatus(const QVariant& status);

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayersAnimated(bool animated) override;

  // KvCBudgetsGuiProtocol.
  void budgetListsUpdated() override {}
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList*, const QString&) override {}
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

  // The line under the title.
  KvTextLayer* subtext1Layer() const { return subtextLayer(); }

 protected:
  // The icon without a border and the title for a budget without a name.
  void dressOwnParts() override;

 private:
  KvCBudgetManager* budgetManager_ = nullptr;  // not owned
};
