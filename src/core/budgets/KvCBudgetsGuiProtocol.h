#pragma once

#include <QtCore/QString>

class KvCBudgetManager;
class KvCDBudget;
class KvCDBudgetList;

// What the budget manager tells the GUI controllers registered with it. Main thread only.
class KvCBudgetsGuiProtocol {
 public:
  virtual ~KvCBudgetsGuiProtocol() = default;
  // The tree of folders and budgets changed (creation, deletion, move).
  virtual void budgetListsUpdated() = 0;
  // A budget changed: `keyPath` names the setting; null when its period or computed values
  // changed or a computation started or ended.
  virtual void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) = 0;
  // A folder setting changed: "name", "is_open", "color" or "color_marked".
  virtual void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) = 0;
  virtual void budgetManagerWillDeallocate(KvCBudgetManager* manager) = 0;
  virtual void budgetWillBeDeleted(KvCDBudget* /*budget*/) {}
  // Before its members.
  virtual void budgetListWillBeDeleted(KvCDBudgetList* /*list*/) {}
};
