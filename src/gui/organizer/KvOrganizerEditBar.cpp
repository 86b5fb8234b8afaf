/*
 * Ties the bar's buttons to a database manager and turns menu choices into new elements. Setting
 * the manager moves the bar's registration from the old accounts manager to the new one and
 * retargets the sync button; account callbacks and notifications then lead back to
 * updateSyncButton. The add methods share one order: check the manager, finish open text edits,
 * derive a parent from the selection, create, then show and select the result. The manager
 * pointers are not owned, so the bar must let go of them before their objects die.
 */
#include "KvOrganizerEditBar.h"

#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvFunctionBarButton.h"
#include "KvHBCICommunicationController.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

std::shared_ptr<SVGData> editBarIcon(const char* name) {
  std::shared_ptr<SVGData> svg =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  // An icon that cannot be loaded is passed on as null, so only a loaded one is coloured.
  if (svg) svg->setMainColor(KvColor::kavaroOrganizerFontColor().systemColor());
  return svg;
}

// Absent keys count as shown, as the organizer itself reads them.
bool editBarShowsSection(const QString& key) {
  const QVariant value = kvp::UserDefaults::standardUserDefaults().objectForKey(key);
  return !value.isValid() || value.toBool();
}

KvAccountsSectionGuiCtrl* financesSectionOf(KvCOpenDatabaseManager* manager) {
  // Each step may fail: no manager, no window of the expected type, or no finances section.
  // Callers get null in all these cases and must test for it.
  auto* window =
      manager ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(manager->openDatabaseGuiCtrl()) : nullptr;
  return window ? dynamic_cast<KvAccountsSectionGuiCtrl*>(window->accountsSectionGuiCtrl())
                : nullptr;
}

}  // namespace

KvOrganizerEditBar::KvOrganizerEditBar(const QRectF& frame, QWidget* parent)
    : KvFunctionBar(frame, parent), context_(std::make_unique<QObject>()) {
  setBarStyle(2);
  setShowHandle(false);
  addButton_ =
      addLeftBarButtonWithSVGData(editBarIcon("add_submenu.svg"), nullptr, QString(), nullptr);
  syncButton_ = addRightBarButtonWithSVGData(editBarIcon("sync.svg"), nullptr, QString(), nullptr);
  removeButton_ =
      addLeftBarButtonWithSVGData(editBarIcon("delete.svg"), nullptr, QString(), nullptr);
  infoButton_ = addRightBarButtonWithSVGData(editBarIcon("info.svg"), nullptr, QString(), nullptr);
  const std::pair<KvFunctionBarButton*, const char*> tips[] = {
      {addButton_, "_ADD_BTN_KAVARO_TOOLTIP"},
      {syncButton_, "_SYNC_ALL_BTN_TOOLTIP"},
      {removeButton_, "_REMOVE_BTN_TOOLTIP"},
      {infoButton_, "_INFO_BTN_TOOLTIP"}};
  for (const auto& [button, key] : tips)
    if (button) button->setToolTip(kvp::tr(key));
  if (addButton_) addButton_->setAccessibleName(kvp::tr("_ROLE_ADD_BUTTON"));
  if (syncButton_) syncButton_->setAccessibleDescription(kvp::tr("_ROLE_SYNC_ALL_BUTTON"));
  if (removeButton_)
    removeButton_->setAccessibleDescription(kvp::tr("_ROLE_DELETE_SELECTED_ELEMENTS_BUTTON"));
  if (infoButton_) infoButton_->setAccessibleDescription(kvp::tr("_ROLE_ORGANIZER_INFO_BUTTON"));

  auto& center = kvp::NotificationCenter::defaultCenter();
  // The callbacks capture `this`, so they are registered with context_, which ties them to an
  // object the destructor can drop.
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, context_.get());
  center.addObserver(
      KvHBCICommunicationController::updAndBPDUpdatedNotification(), nullptr,
      [this](const kvp::Notification&) { updateSyncButton(); }, context_.get());
  // An opening database registers its banking caches only after its window showed: the stored
  // accounts answer from then on.
  center.addObserver(
      KvCBankingContextKeyRegistrar::cachesRegisteredNotification(), nullptr,
      [this](const kvp::Notification&) { updateSyncButton(); }, context_.get());
  // No database is set yet, so there is nothing to synchronise. updateSyncButton shows the button
  // once there is.
  setShowSyncButton(false);
}

KvOrganizerEditBar::~KvOrganizerEditBar() {
  // The observers' context goes first, so that no notification is meant to reach the bar while it
  // is being taken down.
  context_.reset();
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
}

void KvOrganizerEditBar::setOpenDatabaseMngr(KvCOpenDatabaseManager* manager) {
  // Setting the same manager again must not register the bar a second time.
  if (manager == openDatabaseMngr_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = nullptr;
  // The button loses its old target before the new manager is looked at. If the new one has no
  // usable accounts manager, the button stays without an action.
  clearSyncTarget();
  openDatabaseMngr_ = manager;
  if (manager) accountsManager_ = dynamic_cast<KvCAccountsManager*>(manager->accountsManager());
  if (accountsManager_) {
    accountsManager_->addAccountsGuiController(this);
    syncTarget_ = accountsManager_;
    if (syncButton_)
      syncButton_->setTargetAndAction(this, QStringLiteral("startOnlineSyncForAllAccounts"),
                                      [this](const QVariant&) {
                                        // Reads syncTarget_ at the click instead of capturing the
                                        // manager, so a click after clearSyncTarget does nothing
                                        // rather than reaching a manager that is gone.
                                        if (syncTarget_)
                                          syncTarget_->startOnlineSyncForAllAccounts();
                                      });
  }
  // Runs for a null manager too, which is what hides the button when the database is taken away.
  updateSyncButton();
}

// Stores the callback for the menu's first item and gives the button a builder instead of a
// finished menu. The section settings are therefore read when the builder runs, not here.
void KvOrganizerEditBar::setAddButtonAction(Callback normalAccountAction) {
  normalAccountAction_ = std::move(normalAccountAction);
  if (addButton_)
    addButton_->setMenuActionAndTarget(
        [this](KvFunctionBarButton&) -> std::unique_ptr<QObject> {
          return buildMenuForAccountCreationSelection();
        },
        this);
}

void KvOrganizerEditBar::setRemoveButtonAction(Callback action) {
  if (removeButton_)
    removeButton_->setTargetAndAction(
        this, QString::fromLatin1(KvOrganizerEditBarInterface::kDeleteSelectedCommand),
        [action](const QVariant&) {
          // The callback is copied into the lambda, and an empty one makes the button do nothing.
          if (action) action();
        });
}

void KvOrganizerEditBar::setInfoButtonAction(Callback action) {
  if (infoButton_)
    infoButton_->setTargetAndAction(
        this, QString::fromLatin1(KvOrganizerEditBarInterface::kOpenCloseSettingsCommand),
        [action](const QVariant&) {
          if (action) action();
        });
}

void KvOrganizerEditBar::setShowInfoButton(bool show) {
  if (infoButton_) infoButton_->setHidden(!show);
}
void KvOrganizerEditBar::setShowRemoveButton(bool show) {
  if (removeButton_) removeButton_->setHidden(!show);
}
void KvOrganizerEditBar::setShowSyncButton(bool show) {
  if (syncButton_) syncButton_->setHidden(!show);
}
// isHidden reports the button's own flag, so the answer can be true while the bar itself is not on
// screen.
bool KvOrganizerEditBar::showInfoButton() const { return infoButton_ && !infoButton_->isHidden(); }
bool KvOrganizerEditBar::showRemoveButton() const {
  return removeButton_ && !removeButton_->isHidden();
}
bool KvOrganizerEditBar::showSyncButton() const { return syncButton_ && !syncButton_->isHidden(); }

void KvOrganizerEditBar::updateSyncButton() {
  // The order matters: the count is asked for only when both pointers are set. A count of 0 hides
  // the button, 1 or more shows it.
  setShowSyncButton(openDatabaseMngr_ && syncTarget_ && syncTarget_->countOfSyncableAccounts() > 0);
}

void KvOrganizerEditBar::clearSyncTarget() {
  syncTarget_ = nullptr;
  if (syncButton_) syncButton_->setTargetAndAction(nullptr, QString(), nullptr);
}

void KvOrganizerEditBar::accountsManagerWillDeallocate(KvCAccountsManager* manager) {
  // The manager is on its way out, so the pointer is dropped without unregistering. The destructor
  // and setOpenDatabaseMngr then find null and skip their removeAccountsGuiController call.
  if (manager == accountsManager_) accountsManager_ = nullptr;
  clearSyncTarget();
  updateSyncButton();
}

std::unique_ptr<KvMenu> KvOrganizerEditBar::buildMenuForAccountCreationSelection() {
  auto menu = std::make_unique<KvMenu>();
  // Each flag controls two items, the element and its folder. With both sections hidden the menu
  // holds new account, separator, new account folder, separator and new online provider.
  const bool stocks = editBarShowsSection(KvOrganizerGuiCtrl::kShowsStocksKey);
  const bool budgets = editBarShowsSection(KvOrganizerGuiCtrl::kShowsBudgetsKey);
  // A menu may outlive the bar. The actions hold this guarded pointer, which turns null with the
  // bar, and do nothing from then on.
  QPointer<KvOrganizerEditBar> self(this);
  auto add = [&](const char* title, const char* actionName, void (KvOrganizerEditBar::*member)()) {
    auto* item = new KvMenuItem(kvp::tr(title), menu.get());
    // The action copies `self` and `member` because it runs after this method has returned. `add`
    // itself captures local variables by reference and must not leave the method.
    item->setActionForTarget(QString::fromLatin1(actionName), this, [self, member](KvMenuItem&) {
      if (self) (self.data()->*member)();
    });
    item->setEnabled(true);
    menu->addItem(item);
  };
  // Built without `add`, since it runs a stored callback and not a member function. The callback
  // is read when the item is chosen, so one set later still takes effect.
  auto* account = new KvMenuItem(kvp::tr("_CREATE_NEW_ACCOUNT"), menu.get());
  account->setActionForTarget(QString::fromLatin1(KvOrganizerEditBarInterface::kAddObjectCommand),
                              this, [self](KvMenuItem&) {
                                if (self && self->normalAccountAction_)
                                  self->normalAccountAction_();
                              });
  account->setEnabled(true);
  menu->addItem(account);
  if (stocks) add("_CREATE_NEW_STOCK", "addNewStock:", &KvOrganizerEditBar::addNewStock);
  if (budgets) add("_CREATE_NEW_BUDGET", "addNewBudget:", &KvOrganizerEditBar::addNewBudget);
  menu->addSeparator();
  add("_CREATE_NEW_ACCOUNT_FOLDER", "addNewAccountList:", &KvOrganizerEditBar::addNewAccountList);
  if (stocks)
    add("_CREATE_NEW_STOCK_FOLDER", "addNewStockList:", &KvOrganizerEditBar::addNewStockList);
  if (budgets)
    add("_CREATE_NEW_BUDGET_FOLDER", "addNewBudgetList:", &KvOrganizerEditBar::addNewBudgetList);
  menu->addSeparator();
  auto* wizard = new KvMenuItem(kvp::tr("_CREATE_NEW_ONLINE_PROVIDER"), menu.get());
  wizard->setActionForTarget(QStringLiteral("showWizardInGui"), this, [self](KvMenuItem&) {
    if (self && self->openDatabaseMngr_) self->openDatabaseMngr_->showWizardInGui();
  });
  wizard->setEnabled(true);
  menu->addItem(wizard);
  return menu;
}

QList<kvp::ManagedObject*> KvOrganizerEditBar::currentSelection() const {
  // A set source replaces the section lookup completely: if it returns an empty list, there is no
  // fallback to the window's selection.
  if (selectionSource_) return selectionSource_();
  KvAccountsSectionGuiCtrl* section = financesSectionOf(openDatabaseMngr_);
  return section ? section->selectedElements() : QList<kvp::ManagedObject*>();
}

// Turns the selection into the folder for a new element. A selected folder of the wanted kind is
// used itself, and a selected element of that kind gives its own folder, so the new element
// becomes its sibling. A stock selected while a budget is being added gives null.
kvp::ManagedObject* KvOrganizerEditBar::parentForNewElement(ParentKind kind) const {
  const QList<kvp::ManagedObject*> selection = currentSelection();
  // No selection and a multiple selection both name no single folder, so the managers are passed a
  // null parent.
  if (selection.size() != 1) return nullptr;
  kvp::ManagedObject* element = selection.first();
  switch (kind) {
    case ParentKind::AccountFolder:
      if (auto* folder = dynamic_cast<KvCDAccountList*>(element)) return folder;
      if (auto* account = dynamic_cast<KvCDAccount*>(element)) return account->list();
      return nullptr;
    case ParentKind::StockFolder:
      if (auto* depot = dynamic_cast<KvCDStockList*>(element)) return depot;
      if (auto* stock = dynamic_cast<KvCDStock*>(element)) return stock->list();
      return nullptr;
    case ParentKind::BudgetFolder:
      if (auto* folder = dynamic_cast<KvCDBudgetList*>(element)) return folder;
      if (auto* budget = dynamic_cast<KvCDBudget*>(element))
        return dynamic_cast<KvCDBudgetList*>(budget->list());
      return nullptr;
  }
  return nullptr;
}

void KvOrganizerEditBar::addNewAccountList() {
  if (!openDatabaseMngr_ || !accountsManager_) return;
  // Comes before anything is created: if the open text edit cannot be finished, the command stops
  // and leaves no new element behind.
  if (!KvView::finishTextEditingInWindowOf(this)) return;
  // The static_cast relies on parentForNewElement answering each ParentKind with the matching
  // folder type or null. The kind and the cast must be changed together, here and in the other add
  // methods.
  auto* parent = static_cast<KvCDAccountList*>(parentForNewElement(ParentKind::AccountFolder));
  KvCDAccountList* folder = accountsManager_->addNewAccountListToAccountList(parent);
  if (!folder) return;
  // Selecting comes before the focus call, which takes no element and so depends on the new folder
  // being the selected one.
  openDatabaseMngr_->showAccountListAndSelect(folder, true);
  if (KvAccountsSectionGuiCtrl* section = financesSectionOf(openDatabaseMngr_))
    section->focusNameOfNewElement();
}

void KvOrganizerEditBar::addNewStock() {
  auto* stocks = openDatabaseMngr_
                     ? dynamic_cast<KvCStockManager*>(openDatabaseMngr_->stockManager())
                     : nullptr;
  // Covers both a missing database and a stock manager of another type, so openDatabaseMngr_ needs
  // no further test below.
  if (!stocks) return;
  if (!KvView::finishTextEditingInWindowOf(this)) return;
  auto* parent = static_cast<KvCDStockList*>(parentForNewElement(ParentKind::StockFolder));
  if (KvCDStock* stock = stocks->addNewStockToStockList(parent)) {
    // The stock must be selected before its settings open, because openSettingsOfNewElement counts
    // on it being the selected element.
    openDatabaseMngr_->showStockAndSelect(stock, true);
    openSettingsOfNewElement(stock);
  }
}

void KvOrganizerEditBar::addNewStockList() {
  auto* stocks = openDatabaseMngr_
                     ? dynamic_cast<KvCStockManager*>(openDatabaseMngr_->stockManager())
                     : nullptr;
  if (!stocks) return;
  if (!KvView::finishTextEditingInWindowOf(this)) return;
  auto* parent = static_cast<KvCDStockList*>(parentForNewElement(ParentKind::StockFolder));
  // A new depot is only shown and selected. Unlike addNewAccountList, this method does not ask the
  // section to focus a name field.
  if (KvCDStockList* depot = stocks->addNewStockListToStockList(parent))
    openDatabaseMngr_->showStockListAndSelect(depot, true);
}

void KvOrganizerEditBar::addNewBudget() {
  auto* budgets = openDatabaseMngr_
                      ? dynamic_cast<KvCBudgetManager*>(openDatabaseMngr_->budgetManager())
                      : nullptr;
  if (!budgets) return;
  if (!KvView::finishTextEditingInWindowOf(this)) return;
  auto* parent = static_cast<KvCDBudgetList*>(parentForNewElement(ParentKind::BudgetFolder));
  // If the manager returns null, the selection and the settings stay as they were.
  if (KvCDBudget* budget = budgets->addNewBudgetToBudgetList(parent)) {
    openDatabaseMngr_->showBudgetAndSelect(budget, true);
    openSettingsOfNewElement(budget);
  }
}

void KvOrganizerEditBar::addNewBudgetList() {
  auto* budgets = openDatabaseMngr_
                      ? dynamic_cast<KvCBudgetManager*>(openDatabaseMngr_->budgetManager())
                      : nullptr;
  if (!budgets) return;
  if (!KvView::finishTextEditingInWindowOf(this)) return;
  auto* parent = static_cast<KvCDBudgetList*>(parentForNewElement(ParentKind::BudgetFolder));
  // Ends with the selection, as addNewStockList does, without a focus call.
  if (KvCDBudgetList* folder = budgets->addNewBudgetListToBudgetList(parent))
    openDatabaseMngr_->showBudgetListAndSelect(folder, true);
}

void KvOrganizerEditBar::openSettingsOfNewElement(kvp::ManagedObject* element) {
  // The new element's own settings, opened (not toggled) while it is the one selected, before
  // the menu's choice returns to the event loop: keys typed right after the choice wait behind
  // it and reach the name field, not the sidebar.
  if (KvAccountsSectionGuiCtrl* section = financesSectionOf(openDatabaseMngr_))
    section->focusNameOfNewElement(element);
}

void KvOrganizerEditBar::colorThemeDidChange() { update(); }
