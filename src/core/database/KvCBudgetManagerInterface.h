#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDBudget;
class KvCDBudgetList;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the budget manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCBudgetManagerInterface {
 public:
  virtual ~KvCBudgetManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateBudgetKeyPath(KvCDBudget* /*budget*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateBudgetLists() {}
  virtual void openDatabaseBudgetUpdates() {}
  virtual void updateAllBudgets() {}
  virtual void updateMissingValueBudgets() {}
  virtual void finalizeAllBudgetsForClosingDatabase() {}
  virtual void openDatabaseManagerWillDeallocate() {}
  // A new budget in `list` (the root list when null); null without the subsystem.
  virtual KvCDBudget* addNewBudgetToBudgetList(KvCDBudgetList* /*list*/) { return nullptr; }
};
