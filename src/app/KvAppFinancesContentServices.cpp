#include "KvAppFinancesContentServices.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvAccountFolderSettings.h"
#include "KvAccountSettings.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppOrganizer.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCardSectionCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOsxSmartCardDetailGuiCtrl.h"
#include "KvSmartCardController.h"
#include "KvScrollView.h"
#include "KvStockGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvView.h"
#include "KvVisualEffectView.h"

namespace {

// The shared reader behind a reader the sidebar shows: the organizer's card rows hold the readers
// they draw, the chip-card controller those it knows now.
std::shared_ptr<KvSmartCardReader> readerOfSidebar(
    const QPointer<KvAccountsSectionGuiCtrl>& section, const KvSmartCardReader* wanted) {
  if (!wanted) return nullptr;
  auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
  KvOrganizerGuiCtrl* ctrl = organizer ? organizer->organizerCtrl() : nullptr;
  if (KvCardSectionCtrl* cards = ctrl ? ctrl->cardSectionCtrl() : nullptr)
    for (const auto& reader : cards->cardReaderObjects())
      if (reader.get() == wanted) return reader;
  if (KvSmartCardController::hasSharedSmartCardController())
    for (const auto& reader : KvSmartCardController::sharedSmartCardController().cardReaders())
      if (reader.get() == wanted) return reader;
  return nullptr;
}

}  // namespace

std::unique_ptr<KvFinancesContentCtrl> KvAppFinancesContentServices::newContentCtrl(
    KvFinancesContentCtrl::Kind kind, KvCOpenDatabaseManager* manager,
    KvAccountsSectionGuiCtrl* section, const KvOrganizerElement& element) {
  // The budget pane needs the database's budget manager; it registers itself with it.
  if (kind == KvFinancesContentCtrl::Kind::Budget && manager)
    return std::make_unique<KvBudgetGuiCtrl>(manager);
  // The depot pane registers itself with the database's stock manager.
  if (kind == KvFinancesContentCtrl::Kind::Stock && manager)
    return std::make_unique<KvStockGuiCtrl>(manager);
  // An account's or a folder's settings, fed later with setCurrentAccount / setCurrentAccountList.
  if (kind == KvFinancesContentCtrl::Kind::AccountSettings && manager)
    return std::make_unique<KvAccountSettings>(manager, dynamic_cast<KvCDAccount*>(element.object),
                                               section);
  if (kind == KvFinancesContentCtrl::Kind::AccountFolderSettings && manager)
    return std::make_unique<KvAccountFolderSettings>(
        manager, dynamic_cast<KvCDAccountList*>(element.object), section);
  // The details of a card reader: the section hands the reader over with setReader.
  if (kind == KvFinancesContentCtrl::Kind::SmartCardDetail) {
    QPointer<KvAccountsSectionGuiCtrl> owner(section);
    auto lookup = [owner](const KvSmartCardReader* reader) {
      return readerOfSidebar(owner, reader);
    };
    return std::make_unique<KvOsxSmartCardDetailGuiCtrl>(lookup(element.reader), lookup);
  }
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
