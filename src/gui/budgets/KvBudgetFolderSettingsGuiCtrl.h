#pragma once

#include "KvAnalyserFolderSettingsPopoverCtrl.h"
#include "KvCBudgetsGuiProtocol.h"

class KvCBudgetManager;
class KvCDBudgetList;

// The settings of one budget folder: name, colour and its marking in the organizer, each stored
// through the budget manager at once; the manager's notices about the folder refill the fields.
// Closing in any way ends a pending name edit first (so it is stored once), unregisters, drops
// the views and tells the delegate; a folder deleted meanwhile closes the popover. Main thread
// only.
class KvBudgetFolderSettingsGuiCtrl : public KvAnalyserFolderSettingsPopoverCtrl,
                                      public KvCBudgetsGuiProtocol {
 public:
  KvBudgetFolderSettingsGuiCtrl();
  ~KvBudgetFolderSettingsGuiCtrl() override;

  void showSettingsForViewForBudgetListWithBudgetManager(QWidget* anchor, KvCDBudgetList* list,
                                                         KvCBudgetManager* manager);
  KvCDBudgetList* currentBudgetList() const;

  void updateFromBudgetList() { updateFromFolder(); }
  void changeBudgetListColor() { changeFolderColor(); }

  // ---- KvCBudgetsGuiProtocol
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 protected:
  void startObservingManager() override;
  void stopObservingManager() override;

 private:
  KvCBudgetManager* budgetMgr() const;
};
