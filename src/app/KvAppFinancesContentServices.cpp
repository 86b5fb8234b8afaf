#include "KvAppFinancesContentServices.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvScrollView.h"
#include "KvStockGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvView.h"
#include "KvVisualEffectView.h"

std::unique_ptr<KvFinancesContentCtrl> KvAppFinancesContentServices::newContentCtrl(
    KvFinancesContentCtrl::Kind kind, KvCOpenDatabaseManager* manager,
    KvAccountsSectionGuiCtrl* section, const KvOrganizerElement& element) {
  // The budget pane needs the database's budget manager; it registers itself with it.
  if (kind == KvFinancesContentCtrl::Kind::Budget && manager)
    return std::make_unique<KvBudgetGuiCtrl>(manager);
  // The depot pane registers itself with the database's stock manager.
  if (kind == KvFinancesContentCtrl::Kind::Stock && manager)
    return std::make_unique<KvStockGuiCtrl>(manager);
  // The orders held at the bank; its header bar's button goes back to the section's list.
  if (kind == KvFinancesContentCtrl::Kind::AccountOrdersStock && manager) {
    auto pane = std::make_unique<KvAccountOrdersStockGuiCtrl>(manager);
    QPointer<KvAccountsSectionGuiCtrl> owner(section);
    pane->setShowTransactionListAction([owner] {
      if (owner) owner->showAccountTransactions(nullptr);
    });
    return pane;
  }
  // The sidebar's own panes (nothing selected, an empty folder) come from the organizer's
  // services; only the other kinds fall back to the least ones.
  if (kind != KvFinancesContentCtrl::Kind::TransactionList)
    return KvAppFinancesPaneServices::newContentCtrl(kind, manager, section, element);
  auto* accounts =
      manager ? dynamic_cast<KvCAccountsManager*>(manager->accountsManager()) : nullptr;
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  // A database without its ledger managers has no list to show: the least pane stands in.
  if (!transactions) return KvFinancesPaneServices::newContentCtrl(kind, manager, section, element);
  // The pane lives in the section, yet the section may be gone before a late call arrives.
  QPointer<KvAccountsSectionGuiCtrl> owner(section);
  return std::make_unique<KvTransactionListPaneCtrl>(transactions, [owner] {
    if (owner && owner->openDatabaseGuiCtrl()) owner->openDatabaseGuiCtrl()->updateContentBar();
  });
}
