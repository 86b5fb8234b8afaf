#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvFunctionBar.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class KvCAccountsManager;
class KvCOpenDatabaseManager;
class KvMenu;

namespace kvp {
class ManagedObject;
}

// The bar below the organizer sidebar: add (a menu of what can be created),
// remove, info and sync-all buttons. It creates account folders, depots,
// stocks, budgets and budget folders itself, inside the folder the selection
// names, and shows the sync button only while the database has accounts to
// synchronise. Buttons are hidden, never disabled. A client of the accounts
// manager so that it learns of account changes. Main thread only.
class KvOrganizerEditBar : public KvFunctionBar, public KvCAccountsGuiProtocol {
 public:
  using SelectionSource = std::function<QList<kvp::ManagedObject*>()>;
  using Callback = std::function<void()>;

  explicit KvOrganizerEditBar(const QRectF& frame = QRectF(0, 0, 300, 36),
                              QWidget* parent = nullptr);
  ~KvOrganizerEditBar() override;

  KvFunctionBarButton* addButton() const { return addButton_; }
  KvFunctionBarButton* removeButton() const { return removeButton_; }
  KvFunctionBarButton* infoButton() const { return infoButton_; }
  KvFunctionBarButton* syncButton() const { return syncButton_; }

  KvCOpenDatabaseManager* openDatabaseMngr() const { return openDatabaseMngr_; }
  void setOpenDatabaseMngr(KvCOpenDatabaseManager* manager);
  // The "new account" item's action; the add button opens the menu.
  void setAddButtonAction(Callback normalAccountAction);
  void setRemoveButtonAction(Callback action);
  void setInfoButtonAction(Callback action);
  // Where the parent of a new element is looked up; by default the finances
  // section of the database's window.
  void setSelectionSource(SelectionSource source) { selectionSource_ = std::move(source); }

  void setShowInfoButton(bool show);
  void setShowRemoveButton(bool show);
  void setShowSyncButton(bool show);
  bool showInfoButton() const;
  bool showRemoveButton() const;
  bool showSyncButton() const;
  void updateSyncButton();

  std::unique_ptr<KvMenu> buildMenuForAccountCreationSelection();
  void addNewAccountList();
  void addNewStock();
  void addNewStockList();
  void addNewBudget();
  void addNewBudgetList();
  void colorThemeDidChange() override;

  // ---- Accounts manager callbacks.
  void accountsListUpdated() override { updateSyncButton(); }
  void updateAccountKeyPath(KvCDAccount*, const QString&) override { updateSyncButton(); }
  void updateAccountListKeyPath(KvCDAccountList*, const QString&) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

 private:
  enum class ParentKind { AccountFolder, StockFolder, BudgetFolder };
  QList<kvp::ManagedObject*> currentSelection() const;
  kvp::ManagedObject* parentForNewElement(ParentKind kind) const;
  void clearSyncTarget();
  // Opens the settings of `element`, just made and selected, the focus in its name field.
  void openSettingsOfNewElement(kvp::ManagedObject* element);

  QPointer<KvFunctionBarButton> addButton_, removeButton_, infoButton_, syncButton_;
  KvCOpenDatabaseManager* openDatabaseMngr_ = nullptr;  // not owned
  KvCAccountsManager* accountsManager_ = nullptr;       // not owned; the one we joined
  KvCAccountsManager* syncTarget_ = nullptr;            // not owned; the sync button's target
  Callback normalAccountAction_;
  SelectionSource selectionSource_;
  std::unique_ptr<QObject> context_;  // of the observers
};
