/*
 * Adapts the shared folder popover to budget folders: the constructor supplies the texts and
 * sizes, and the base does the showing, editing and closing. The two observing hooks register this
 * object with the budget manager, whose notices are then passed on to the base. Changes to single
 * budgets are ignored, since the popover shows only the folder.
 */
#include "KvBudgetFolderSettingsGuiCtrl.h"

#include "KvAnalyserDialogGuiSettings.h"
#include "KvCBudgetManager.h"
#include "KvCDBudgetList.h"

namespace {

// The popover's code for the anchor's minimum-y edge.
constexpr int kArrowBelowAnchor = 3;

}  // namespace

KvBudgetFolderSettingsGuiCtrl::KvBudgetFolderSettingsGuiCtrl()
    : KvAnalyserFolderSettingsPopoverCtrl(
          {.titleLabelKey = "_BUDGET_FOLDER_NAME_LABEL",
           .colorMarkedKey = "_BUDGET_FOLDER_COLOR_MARKED",
           .colorAction = "changeBudgetListColor:",
           .initialHeight = 200,
           .bottomInset = KvAnalyserDialogGuiSettings::defaultSettings().borderDistance(),
           .keepsTypedName = true}) {}

// Closes here and not in the base's destructor, because by then a virtual call such as
// stopObservingManager would no longer reach this class.
KvBudgetFolderSettingsGuiCtrl::~KvBudgetFolderSettingsGuiCtrl() { closeSettings(); }

void KvBudgetFolderSettingsGuiCtrl::showSettingsForViewForBudgetListWithBudgetManager(
    QWidget* anchor, KvCDBudgetList* list, KvCBudgetManager* manager) {
  showSettingsForFolder(anchor, list, manager, kArrowBelowAnchor);
}

// The base holds only what this controller gave it: a budget folder and the budget manager.
KvCDBudgetList* KvBudgetFolderSettingsGuiCtrl::currentBudgetList() const {
  return static_cast<KvCDBudgetList*>(currentFolder());
}

KvCBudgetManager* KvBudgetFolderSettingsGuiCtrl::budgetMgr() const {
  return static_cast<KvCBudgetManager*>(folderManager());
}

void KvBudgetFolderSettingsGuiCtrl::startObservingManager() {
  budgetMgr()->addBudgetGuiController(this);
}

void KvBudgetFolderSettingsGuiCtrl::stopObservingManager() {
  budgetMgr()->removeBudgetGuiController(this);
}

// The notice does not say which folder changed, so the base checks whether the one shown still
// exists.
void KvBudgetFolderSettingsGuiCtrl::budgetListsUpdated() { dropGoneFolder(); }

void KvBudgetFolderSettingsGuiCtrl::updateBudgetKeyPath(KvCDBudget* /*budget*/,
                                                        const QString& /*keyPath*/) {}

void KvBudgetFolderSettingsGuiCtrl::updateBudgetListKeyPath(KvCDBudgetList* list,
                                                            const QString& /*keyPath*/) {
  folderDidChange(list);
}

void KvBudgetFolderSettingsGuiCtrl::budgetManagerWillDeallocate(KvCBudgetManager* manager) {
  managerWillDeallocate(manager);
}
