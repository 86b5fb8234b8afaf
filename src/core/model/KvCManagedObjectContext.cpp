/*
 * Connects changes in the database context to the managers that keep the user interface current,
 * and records deletions for synchronisation. Sets of deleted, inserted or updated objects are
 * sorted by class into flags and lists, and the managers are then told once per group or once per
 * object. Delete logging is switched off while the observed undo manager undoes or redoes. The
 * managers pointer may be null: updates then still reset the caches held by the objects, but
 * nobody is told.
 */
#include "KvCManagedObjectContext.h"

#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDAnalysesList.h"
#include "KvCDBasisEntry.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDDayBalance.h"
#include "KvCDEmail.h"
#include "KvCDEntityClasses.h"
#include "KvCDEntry.h"
#include "KvCDOnlineProvider.h"
#include "KvCDPhoneNumber.h"
#include "KvCDReport.h"
#include "KvCDSplitEntry.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCDSyncDeleteLog.h"
#include "KvCMocUndoManager.h"
#include "KvCOpenDatabaseManagerInterface.h"

namespace {

// The fold stops at the first matching class. A dynamic cast also matches subclasses, and a null
// object matches nothing.
template <typename... T>
bool isAnyOf(const kvp::ManagedObject* object) {
  return ((dynamic_cast<const T*>(object) != nullptr) || ...);
}

// The parts of a contact, such as addresses and phone numbers, count as contact changes, so
// changing one refreshes the person and company lists.
bool isContactKind(const kvp::ManagedObject* object) {
  return isAnyOf<KvCDContact, KvCDAccountRelationship, KvCDContactOtherName, KvCDAddress, KvCDEmail,
                 KvCDPhoneNumber>(object);
}

// The flags of the classes that deletions and insertions route alike.
struct ListFlags {
  bool categories = false;
  bool stocks = false;
  bool analyses = false;
  bool contacts = false;
  bool online = false;

  // True when the object matched one of the shared tests.
  bool note(const kvp::ManagedObject* object) {
    // The first match wins, so one object sets at most one flag. Flags are never cleared, which
    // lets one ListFlags collect a whole set of objects.
    if (dynamic_cast<const KvCDCategory*>(object))
      categories = true;
    else if (isAnyOf<KvCDStock, KvCDStockList, KvCDStockBuy, KvCDStockEntry>(object))
      stocks = true;
    else if (isAnyOf<KvCDChart, KvCDReport, KvCDAnalysesList>(object))
      analyses = true;
    else if (isContactKind(object))
      contacts = true;
    else if (dynamic_cast<const KvCDOnlineProvider*>(object))
      online = true;
    else
      return false;
    return true;
  }

  // Calls depend on the flags and not on the number of objects: ten deleted stocks lead to the
  // same three stock calls as one.
  void tell(KvCOpenDatabaseManagerInterface* managers) const {
    if (categories) managers->guiUpdateCategoriesList();
    if (stocks) {
      managers->guiUpdateStockLists();
      managers->guiUpdateStockEntryListsForAllStocks();
      managers->guiUpdateStockBuyListsForAllStocks();
    }
    if (analyses) managers->guiUpdateAnalysesLists();
    if (contacts) {
      // The contacts are reloaded before the two lists that show them are updated, so the lists do
      // not work from the previous contacts.
      managers->reloadContactsFromMOC();
      managers->guiUpdatePersonsList();
      managers->guiUpdateCompaniesList();
    }
    if (online) managers->guiUpdateOnlineProviderAddedOrDeleted();
  }
};

}  // namespace

// The entity classes are registered here, before this context can be used to create or fetch
// objects.
KvCManagedObjectContext::KvCManagedObjectContext(
    KvCOpenDatabaseManagerInterface* openDatabaseManager, QObject* parent)
    : kvp::ManagedObjectContext(parent), m_openDatabaseManager(openDatabaseManager) {
  KvCDEntityClasses::registerClasses();
}

// The observers capture `this`, so they must be gone before the context is.
KvCManagedObjectContext::~KvCManagedObjectContext() { stopObservingUndoManager(); }

void KvCManagedObjectContext::stopObservingUndoManager() {
  for (const kvp::NotificationCenter::Token token : m_undoObservers)
    kvp::NotificationCenter::defaultCenter().removeObserver(token);
  // Emptying the list makes a repeated call harmless, for instance from the destructor after the
  // undo manager was set to null.
  m_undoObservers.clear();
}

// The old observers go first; otherwise a replaced undo manager would still switch the logging of
// this context, and setting the same one twice would register everything double. A null manager
// leaves no observers.
void KvCManagedObjectContext::setUndoManager(kvp::UndoManager* undoManager) {
  stopObservingUndoManager();
  kvp::ManagedObjectContext::setUndoManager(undoManager);
  if (!undoManager) return;
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  // `disable` is captured by value because the handler runs long after this function has returned;
  // the other captures of this helper are used only during the calls below.
  auto observe = [&](const QString& name, bool disable) {
    m_undoObservers.push_back(center.addObserver(
        name, undoManager,
        [this, disable](const kvp::Notification&) {
          if (disable)
            disableLogRegistartion();
          else
            enableLogRegistartion();
        },
        this));
  };
  // From a "will" to the matching "did" notification logDeleteOfObjectWithAyncIDOfKind writes
  // nothing, so deletions made by the undo or redo itself add no log records.
  observe(KvCMocUndoManager::WillUndoNotification, true);
  observe(KvCMocUndoManager::WillRedoNotification, true);
  observe(KvCMocUndoManager::DidUndoNotification, false);
  observe(KvCMocUndoManager::DidRedoNotification, false);
}

// This is a plain switch and not a counter: one enabling call ends any number of disabling calls
// before it.
void KvCManagedObjectContext::disableLogRegistartion() { m_disableSyncLogRegistration = true; }

void KvCManagedObjectContext::enableLogRegistartion() { m_disableSyncLogRegistration = false; }

// Without an identity or a kind a record could not say what was deleted, so none is written. The
// record is a new object in this same context and is saved with it.
void KvCManagedObjectContext::logDeleteOfObjectWithAyncIDOfKind(const QString& syncID,
                                                                const QString& kind) {
  if (m_disableSyncLogRegistration || kind.isEmpty() || syncID.isEmpty()) return;
  KvCDSyncDeleteLog* log = KvCDSyncDeleteLog::insertNewObjectInContext(this);
  if (!log) return;
  log->setId_of_deleted_object(syncID);
  log->setObject_kind(kind);
}

// Sorts first and tells afterwards, so each group is reported once however many of its objects
// were deleted. Objects that match no test are passed over.
void KvCManagedObjectContext::informManagersAboutDeletes(const QSet<kvp::ManagedObject*>& objects) {
  if (objects.isEmpty()) return;
  bool accounts = false;
  ListFlags lists;
  for (const kvp::ManagedObject* object : objects) {
    // Entries and day balances are handled like accounts here: deleting any of them refreshes all
    // accounts in a single call.
    if (isAnyOf<KvCDBasisEntry, KvCDDayBalance, KvCDAccount, KvCDAccountList>(object))
      accounts = true;
    else
      lists.note(object);
  }
  KvCOpenDatabaseManagerInterface* managers = m_openDatabaseManager;
  if (!managers) return;
  if (accounts) managers->tellGuiToUpdateAllAccounts();
  lists.tell(managers);
}

// New entries and splits are handed over as objects, while the other kinds only set a flag that
// refreshes their lists.
void KvCManagedObjectContext::informManagersAboutInserts(const QSet<kvp::ManagedObject*>& objects) {
  if (objects.isEmpty()) return;
  bool accounts = false;
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  ListFlags lists;
  for (kvp::ManagedObject* object : objects) {
    // Entries and splits are tested before the shared flags, because the managers need the objects
    // themselves and not just the news that something changed.
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      entries.append(entry);
    else if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
      splits.append(split);
    else if (isAnyOf<KvCDAccount, KvCDAccountList>(object))
      accounts = true;
    else
      lists.note(object);
  }
  KvCOpenDatabaseManagerInterface* managers = m_openDatabaseManager;
  if (!managers) return;
  if (accounts) managers->tellGuiToUpdateAllAccounts();
  if (!entries.isEmpty()) managers->guiUpdateTransactionsAdded(entries);
  if (!splits.isEmpty()) managers->guiUpdateSplitsAdded(splits);
  lists.tell(managers);
}

// Runs in three steps: sort the objects by class, reset the caches of the changed objects, then
// tell the managers. Kinds with their own views are reported object by object; categories,
// contacts and account lists only set flags.
void KvCManagedObjectContext::informManagersAboutUpdates(const QSet<kvp::ManagedObject*>& objects) {
  if (objects.isEmpty()) return;
  bool categories = false, contacts = false, allAccounts = false, budgets = false;
  QList<KvCDBasisEntry*> entries;
  QSet<KvCDDayBalance*> dayBalances;
  QList<KvCDAccount*> accounts;
  QList<KvCDStockEntry*> stockEntries;
  QList<KvCDStockBuy*> stockBuys;
  QList<KvCDStock*> stocks;
  QList<KvCDStockList*> stockLists;
  QList<KvCDBudgetList*> budgetLists;
  QList<KvCDBudget*> budgetObjects;
  QList<KvCDChart*> charts;
  QList<KvCDReport*> reports;
  QList<KvCDAnalysesList*> analysesLists;
  QList<KvCDOnlineProvider*> providers;
  for (kvp::ManagedObject* object : objects) {
    // A changed entry also marks all accounts and the budgets, since both are derived from
    // entries. The same object is still listed for its own update further down.
    if (auto* entry = dynamic_cast<KvCDBasisEntry*>(object)) {
      entries.append(entry);
      budgets = allAccounts = true;
    } else if (auto* dayBalance = dynamic_cast<KvCDDayBalance*>(object)) {
      dayBalances.insert(dayBalance);
    } else if (auto* account = dynamic_cast<KvCDAccount*>(object)) {
      accounts.append(account);
      budgets = true;
    } else if (dynamic_cast<KvCDAccountList*>(object)) {
      allAccounts = true;
    } else if (dynamic_cast<KvCDCategory*>(object)) {
      // A category change reaches the budgets too, as do changes to accounts, contacts and budgets
      // themselves; all of them share the single recalculation at the end.
      categories = budgets = true;
    } else if (auto* stockEntry = dynamic_cast<KvCDStockEntry*>(object)) {
      stockEntries.append(stockEntry);
    } else if (auto* buy = dynamic_cast<KvCDStockBuy*>(object)) {
      stockBuys.append(buy);
    } else if (auto* stock = dynamic_cast<KvCDStock*>(object)) {
      stocks.append(stock);
    } else if (auto* stockList = dynamic_cast<KvCDStockList*>(object)) {
      stockLists.append(stockList);
    } else if (auto* budgetList = dynamic_cast<KvCDBudgetList*>(object)) {
      budgetLists.append(budgetList);
    } else if (auto* budget = dynamic_cast<KvCDBudget*>(object)) {
      budgetObjects.append(budget);
      budgets = true;
    } else if (auto* chart = dynamic_cast<KvCDChart*>(object)) {
      charts.append(chart);
    } else if (auto* report = dynamic_cast<KvCDReport*>(object)) {
      reports.append(report);
    } else if (auto* analysesList = dynamic_cast<KvCDAnalysesList*>(object)) {
      analysesLists.append(analysesList);
    } else if (isContactKind(object)) {
      contacts = budgets = true;
    } else if (auto* provider = dynamic_cast<KvCDOnlineProvider*>(object)) {
      providers.append(provider);
    }
  }

  KvCOpenDatabaseManagerInterface* managers = m_openDatabaseManager;
  // Collects the need for a refresh, so that changed categories and contacts together refresh the
  // transaction list once and not twice.
  bool transactionListStale = false;
  bool allAccountsRefreshed = false;
  // The set says which objects changed but not which attributes, so the key path calls below get
  // an empty path.
  const QString noKeyPath;
  if (categories) {
    // The managers are tested inside each block and not by an early return, because the caches
    // further down must be reset in either case.
    if (managers) managers->guiUpdateCategoriesList();
    transactionListStale = true;
  }
  if (contacts) {
    if (managers) {
      managers->guiUpdatePersonsList();
      managers->guiUpdateCompaniesList();
    }
    transactionListStale = true;
  }
  if (allAccounts) {
    if (managers) managers->tellGuiToUpdateAllAccounts();
    allAccountsRefreshed = true;
  }
  // The caches are reset also without a manager to tell: they belong to the objects.
  for (KvCDStockList* list : std::as_const(stockLists)) list->clearColorCache();
  // The caches are cleared before the calls about the same objects below; a view redrawn by such a
  // call would otherwise still pick up the old values.
  for (KvCDStock* stock : std::as_const(stocks)) stock->clearCachedProperties();
  for (KvCDChart* chart : std::as_const(charts)) chart->clearColorCache();
  for (KvCDReport* report : std::as_const(reports)) report->clearColorCache();
  for (KvCDAnalysesList* list : std::as_const(analysesLists)) list->clearColorCache();
  for (KvCDBudget* budget : std::as_const(budgetObjects)) budget->clearColorCache();
  for (KvCDBudgetList* list : std::as_const(budgetLists)) list->clearColorCache();
  if (!managers) return;

  // The refresh of all accounts already covers the single ones. If a set holds an entry and its
  // account, the entry sets `allAccounts` and the separate call for the account is skipped.
  if (!allAccountsRefreshed)
    for (KvCDAccount* account : std::as_const(accounts))
      managers->guiUpdateAccountKeyPath(account, noKeyPath);
  if (!entries.isEmpty()) managers->guiUpdateTransactionsKeyPath(entries, noKeyPath);
  if (!dayBalances.isEmpty()) managers->guiUpdateForDayBalancesInSet(dayBalances);
  // Runs after the changed transactions were reported, and only when a category or contact
  // changed; changed entries alone do not cause it.
  if (transactionListStale) managers->guiUpdateTransactionList();
  if (!stockLists.isEmpty()) managers->guiUpdateStockLists();
  for (KvCDStock* stock : std::as_const(stocks)) managers->guiUpdateStockKeyPath(stock, noKeyPath);
  for (KvCDStockEntry* entry : std::as_const(stockEntries))
    managers->guiUpdateStockEntryKeyPath(entry, noKeyPath);
  for (KvCDStockBuy* buy : std::as_const(stockBuys))
    managers->guiUpdateStockBuyKeyPath(buy, noKeyPath);
  // Each chart gets two calls, the key path update and then updateChart; the reports below follow
  // the same pattern.
  for (KvCDChart* chart : std::as_const(charts)) {
    managers->guiUpdateChartKeyPath(chart, noKeyPath);
    managers->updateChart(chart);
  }
  for (KvCDReport* report : std::as_const(reports)) {
    managers->guiUpdateReportKeyPath(report, noKeyPath);
    managers->updateReport(report);
  }
  for (KvCDAnalysesList* list : std::as_const(analysesLists))
    managers->guiUpdateAnalysesListKeyPath(list, noKeyPath);
  for (KvCDOnlineProvider* provider : std::as_const(providers))
    managers->guiUpdateOnlineProviderKeyPath(provider, noKeyPath);
  for (KvCDBudget* budget : std::as_const(budgetObjects))
    managers->guiUpdateBudgetKeyPath(budget, noKeyPath);
  // One call covers every cause collected above: fifty changed entries and a changed category
  // still update the budgets once. It follows the calls for the single budgets, whose colour
  // caches are already cleared.
  if (budgets) managers->updateAllBudgets();
  if (!budgetLists.isEmpty()) managers->guiUpdateBudgetLists();
}
