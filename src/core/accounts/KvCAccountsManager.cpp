/*
 * Answers queries about accounts, keeps account and folder balances current and passes changes on
 * to the registered GUI controllers. Queries run as predicates on the managed object context, or
 * walk the folder tree where its order matters. A changed balance is set on the account and
 * reported, then the folders above it are recomputed; a batch gathers the folder notices in
 * m_collectedListUpdates and sends them as one. Work on transactions goes to a transactions
 * manager made on first need. The database manager is a plain pointer that may be cleared during
 * the object's life, so its users check it first.
 */
#include "KvCAccountsManager.h"

#include "KvCAccountsGuiProtocol.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDUser.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCResourceFilesSliceCollector.h"
#include "KvCStoredValue.h"
#include "KvCTransactionsManagerInterface.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <utility>

namespace {

// Walks the tree depth first and keeps the order of the members: a folder with account x, a
// subfolder holding y, then account z gives x, y, z. The visited set ends cycles and lists a
// folder reached twice only once. With the flag set, accounts outside the funds are left out, and
// so is a disabled subfolder with everything below it; the folder the walk starts from is not
// tested itself.
void appendTreeOrdered(const KvCDAccountList* list, bool onlyActiveThroughEnabled,
                       QList<KvCDAccount*>* result, QSet<const KvCDAccountList*>* visited) {
  if (!list || visited->contains(list)) return;
  visited->insert(list);
  for (KvCDAccountListObject* member : list->listObjects()) {
    if (auto* account = dynamic_cast<KvCDAccount*>(member)) {
      if (!onlyActiveThroughEnabled || account->included_in_funds()) result->append(account);
    } else if (auto* folder = dynamic_cast<KvCDAccountList*>(member)) {
      if (!onlyActiveThroughEnabled || folder->enabled())
        appendTreeOrdered(folder, onlyActiveThroughEnabled, result, visited);
    }
  }
}

QList<KvCDAccount*> filtered(const QList<KvCDAccount*>& accounts,
                             const std::function<bool(KvCDAccount*)>& keep) {
  QList<KvCDAccount*> result;
  for (KvCDAccount* account : accounts)
    if (keep(account)) result.append(account);
  return result;
}

}  // namespace

// A null services is replaced by a plain KvCLedgerServicesInterface, which is why the methods
// below call m_services without a null check.
KvCAccountsManager::KvCAccountsManager(KvCOpenDatabaseManager* database,
                                       std::shared_ptr<KvCLedgerServicesInterface> services,
                                       TransactionsManagerMaker maker)
    : m_openDatabaseManager(database),
      m_services(services ? std::move(services) : std::make_shared<KvCLedgerServicesInterface>()),
      m_maker(std::move(maker)),
      m_widgetAccountsToUpdate(QStringList()) {
  // The collector is given functions and not values, so the picture folder and the context are
  // looked up at the time of use. The database manager may be gone by then, which gives an empty
  // path and a null context.
  m_accountImagesCollector = std::make_unique<KvCResourceFilesSliceCollector>(
      QStringLiteral("Account"), QStringLiteral("image_name"),
      [this] {
        return KvCResourceFilesSliceCollector::pictureFolders(
            m_openDatabaseManager,
            m_openDatabaseManager ? m_openDatabaseManager->databaseAccountImagesURL().toLocalFile()
                                  : QString(),
            QStringLiteral("account"));
      },
      [this] { return managedObjectContext(); });
}

KvCAccountsManager::~KvCAccountsManager() {
  // Stopped first, so that no widget update starts while the object is being taken apart.
  if (m_widgetUpdateTimer) m_widgetUpdateTimer->stop();
  m_accountImagesCollector->clear();
  // The controllers are told while the manager is still whole, and the registry is emptied only
  // afterwards. The transactions manager likewise gets its notice before it is deleted.
  m_controllers.forEach(
      [this](KvCAccountsGuiProtocol* c) { c->accountsManagerWillDeallocate(this); });
  m_controllers.clear();
  if (m_transactionsManager) {
    m_transactionsManager->accountsManagerWillDeallocate();
    m_transactionsManager.reset();
  }
}

void KvCAccountsManager::openDatabaseManagerWillDeallocate() {
  // Pending widget updates run now, while the database can still be reached; once the pointer is
  // cleared, managedObjectContext() returns null.
  performUpdatesForWidgetNowAndDisableNewUpdates();
  m_openDatabaseManager = nullptr;
}

KvCTransactionsManagerInterface* KvCAccountsManager::transactionsManager() {
  // Made on the first call. Without a maker the result is null, so callers check it.
  if (!m_transactionsManager && m_maker) m_transactionsManager = m_maker(this);
  return m_transactionsManager.get();
}

kvp::ManagedObjectContext* KvCAccountsManager::managedObjectContext() const {
  // Null both without a database manager and while its context is not available; every fetch has
  // to allow for that.
  if (!m_openDatabaseManager || !m_openDatabaseManager->isManagedObjectContextAvailable())
    return nullptr;
  return m_openDatabaseManager->managedObjectContext();
}

KvCDUser* KvCAccountsManager::currentUser() const {
  return m_openDatabaseManager ? dynamic_cast<KvCDUser*>(m_openDatabaseManager->currentUser())
                               : nullptr;
}

// ---- Registry.

bool KvCAccountsManager::addAccountsGuiController(KvCAccountsGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCAccountsManager::removeAccountsGuiController(KvCAccountsGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

bool KvCAccountsManager::tellGuiToUpdateAllAccounts() {
  // The result tells whether there was a controller to inform.
  if (m_controllers.isEmpty()) return false;
  guiUpdateAccountsList();
  return true;
}

void KvCAccountsManager::guiUpdateAccountsList() {
  m_controllers.forEach([](KvCAccountsGuiProtocol* c) { c->accountsListUpdated(); });
}

void KvCAccountsManager::guiUpdateAccountKeyPath(KvCDAccount* account, const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCAccountsGuiProtocol* c) { c->updateAccountKeyPath(account, keyPath); });
}

void KvCAccountsManager::guiUpdateAccountListKeyPath(KvCDAccountList* list,
                                                     const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCAccountsGuiProtocol* c) { c->updateAccountListKeyPath(list, keyPath); });
}

void KvCAccountsManager::guiUpdateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                                      const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCAccountsGuiProtocol* c) { c->updateAccountListsKeyPath(lists, keyPath); });
}

void KvCAccountsManager::guiUpdateImportStartsForAccount(KvCDAccount* account) {
  m_controllers.forEach([&](KvCAccountsGuiProtocol* c) { c->importStartsFor(account); });
}

void KvCAccountsManager::guiUpdateImportFinishedForAccount(KvCDAccount* account) {
  m_controllers.forEach([&](KvCAccountsGuiProtocol* c) { c->importFinishedFor(account); });
}

void KvCAccountsManager::guiUpdateProgressForAccount(float progress, KvCDAccount* account) {
  m_controllers.forEach(
      [&](KvCAccountsGuiProtocol* c) { c->progressUpdateForAccount(progress, account); });
}

// ---- Queries.

namespace {

std::optional<QList<KvCDAccount*>> fetchAccounts(kvp::ManagedObjectContext* context,
                                                 const kvp::PredicatePtr& predicate) {
  // No value means that the fetch could not be done, an empty list that it found nothing. A null
  // predicate fetches all accounts.
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  request.setPredicate(predicate);
  const auto objects = context->executeFetchRequest(request);
  if (!objects) return std::nullopt;
  QList<KvCDAccount*> accounts;
  for (kvp::ManagedObject* object : *objects)
    if (auto* account = dynamic_cast<KvCDAccount*>(object)) accounts.append(account);
  return accounts;
}

}  // namespace

std::optional<QList<KvCDAccount*>> KvCAccountsManager::allAccountsUnsorted() const {
  return fetchAccounts(managedObjectContext(), nullptr);
}

// Unlike the optional results of its neighbours, this one turns a failed fetch into an empty list,
// so the caller cannot tell the two apart.
QList<KvCDAccount*> KvCAccountsManager::allActiveAccounts() const {
  return fetchAccounts(managedObjectContext(),
                       kvp::Predicate::format(
                           QStringLiteral("(included_in_funds == YES) AND (old_account != YES)")))
      .value_or(QList<KvCDAccount*>());
}

std::optional<QList<KvCDAccount*>> KvCAccountsManager::allOnlineAccounts() const {
  const auto found = fetchAccounts(
      managedObjectContext(), kvp::Predicate::format(QStringLiteral("(online_relation != nil)")));
  // Nothing found is reported as no value, like a failed fetch. The filter below can still return
  // an empty list, when relations exist but none has a provider, so callers that need at least one
  // account test for both.
  if (!found || found->isEmpty()) return std::nullopt;
  // The predicate asks only for a relation; here a provider is required too. The HBCI and OFX
  // queries rely on this and use online_relation() without a check.
  return filtered(*found, [](KvCDAccount* a) {
    return a->online_relation() &&
           a->online_relation()->relatedObject(QStringLiteral("online_provider"));
  });
}

std::optional<QList<KvCDAccount*>> KvCAccountsManager::allHBCIAccounts() const {
  const auto online = allOnlineAccounts();
  if (!online) return std::nullopt;
  // The kind of an online account is decided by the class of its provider object, not by an
  // attribute.
  return filtered(*online, [](KvCDAccount* a) {
    return dynamic_cast<KvCDHBCIProvider*>(
        a->online_relation()->relatedObject(QStringLiteral("online_provider")));
  });
}

std::optional<QList<KvCDAccount*>> KvCAccountsManager::allOFXAccounts() const {
  const auto online = allOnlineAccounts();
  if (!online) return std::nullopt;
  return filtered(*online, [](KvCDAccount* a) {
    return dynamic_cast<KvCDOFXProvider*>(
        a->online_relation()->relatedObject(QStringLiteral("online_provider")));
  });
}

QList<KvCDAccount*> KvCAccountsManager::allActiveAccountsInAccountList(
    const KvCDAccountList* list) {
  QList<KvCDAccount*> result;
  QSet<const KvCDAccountList*> visited;
  // Active here means included in the funds and reached through enabled folders only. old_account
  // is not looked at, unlike in allActiveAccounts.
  appendTreeOrdered(list, true, &result, &visited);
  return result;
}

QList<KvCDAccount*> KvCAccountsManager::allAccountsSortedByAccountListStructureInAccountList(
    const KvCDAccountList* list) {
  QList<KvCDAccount*> result;
  QSet<const KvCDAccountList*> visited;
  appendTreeOrdered(list, false, &result, &visited);
  return result;
}

// This method and the next two divide a user's accounts without overlap. old_account is decisive:
// an old account that is still included in the funds appears only among the old ones, the rest are
// split by included_in_funds. Disabled folders are walked as well, so their accounts are listed
// too.
QList<KvCDAccount*> KvCAccountsManager::allActiveAccountsSortedByAccountListStructureForUser(
    const KvCDUser* user) {
  if (!user) return {};
  return filtered(allAccountsSortedByAccountListStructureInAccountList(user->mainAccountList()),
                  [](KvCDAccount* a) { return a->included_in_funds() && !a->old_account(); });
}

QList<KvCDAccount*> KvCAccountsManager::allInactiveAccountsSortedByAccountListStructureForUser(
    const KvCDUser* user) {
  if (!user) return {};
  return filtered(allAccountsSortedByAccountListStructureInAccountList(user->mainAccountList()),
                  [](KvCDAccount* a) { return !a->included_in_funds() && !a->old_account(); });
}

QList<KvCDAccount*> KvCAccountsManager::allOldAccountsSortedByAccountListStructureForUser(
    const KvCDUser* user) {
  if (!user) return {};
  return filtered(allAccountsSortedByAccountListStructureInAccountList(user->mainAccountList()),
                  [](KvCDAccount* a) { return a->old_account(); });
}

QList<KvCDAccount*> KvCAccountsManager::allActiveAccountsSortedByAccountListStructure() const {
  return allActiveAccountsSortedByAccountListStructureForUser(currentUser());
}

QList<KvCDAccount*> KvCAccountsManager::allInactiveAccountsSortedByAccountListStructure() const {
  return allInactiveAccountsSortedByAccountListStructureForUser(currentUser());
}

QList<KvCDAccount*> KvCAccountsManager::allOldAccountsSortedByAccountListStructure() const {
  return allOldAccountsSortedByAccountListStructureForUser(currentUser());
}

std::optional<QList<KvCDAccount*>>
KvCAccountsManager::searchAccountsForTransferNotIncludingAccounts(
    const QString& text, const QList<KvCDAccount*>& excluded) const {
  // An empty text gives no value and does not start a fetch.
  if (text.isEmpty()) return std::nullopt;
  // The user's text is only ever an argument of the predicate.
  const auto found = fetchAccounts(
      managedObjectContext(),
      kvp::Predicate::format(
          QStringLiteral(
              "old_account == NO AND (title contains[cd] %@ OR account_id contains[cd] %@ "
              "OR iban contains[cd] %@ OR bank_id contains[cd] %@ OR bic contains[cd] %@ "
              "OR holder_name contains[cd] %@)"),
          text, text, text, text, text, text));
  // No match gives no value, whereas matches that are all excluded give an empty list.
  if (!found || found->isEmpty()) return std::nullopt;
  if (excluded.isEmpty()) return found;
  return filtered(*found, [&](KvCDAccount* a) { return !excluded.contains(a); });
}

qsizetype KvCAccountsManager::countOfSyncableAccounts() const {
  // Tested first, so that no accounts are fetched when nothing could be synced.
  if (!m_services->hasOnlineManager()) return 0;
  const auto accounts = allHBCIAccounts();
  if (!accounts) return 0;
  qsizetype count = 0;
  for (KvCDAccount* account : *accounts)
    count += m_services->syncSupportedForAcount(account) ? 1 : 0;
  return count;
}

// ---- Balances.

void KvCAccountsManager::updateAccountListBalanceFor(KvCDAccountList* list) {
  // Without a currency there is nothing to convert into, so the folder keeps the amount it has.
  if (!list || list->currency().isEmpty()) return;
  const QString currency = list->currency();
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  kvp::Decimal sum;
  // Adds the accounts of all enabled subfolders directly and never reads a subfolder's own amount.
  // Example: in a EUR folder, 100 EUR and 50 USD at a rate of 0.9 give 100 + 45 = 145.
  for (KvCDAccount* account : allActiveAccountsInAccountList(list)) {
    const kvp::Decimal balance = account->balance();
    // Skipped before the rate is looked up, so an empty account in a currency without a rate does
    // not cost the folder its amount.
    if (balance.isNaN() || balance.isZero()) continue;
    if (account->currency() == currency) {
      sum = sum + balance;
      continue;
    }
    // A missing rate manager, an unknown rate and a rate of zero all count as not convertible.
    const kvp::Decimal rate =
        m_services->hasExchangeRateManager()
            ? m_services->currentExchangeRateFromTo(account->currency(), currency)
            : kvp::Decimal::notANumber();
    const kvp::Decimal product =
        (rate.isNaN() || rate.isZero()) ? kvp::Decimal::notANumber() : balance * rate;
    if (product.isNaN()) {
      // One account that cannot be converted leaves the folder without an amount, never a partial
      // one.
      list->setAmount(kvp::Decimal::notANumber());
      return;
    }
    sum = sum + product;
  }
  // Rounded once, on the finished sum, so that the rounding errors of single accounts do not add
  // up.
  list->setAmount(sum.roundingAccordingToBehavior(cents));
}

void KvCAccountsManager::updateAccountListBalancesDownFromWithGUIUpdates(KvCDAccountList* list,
                                                                         bool notify) {
  QSet<KvCDAccountList*> collected;
  // Climbs from the given folder to its parents through list(). The test against the collected
  // folders ends the loop should the parents form a cycle.
  for (KvCDAccountList* folder = list; folder && !collected.contains(folder);
       folder = folder->list()) {
    updateAccountListBalanceFor(folder);
    collected.insert(folder);
    // A disabled folder is still recomputed itself, but its parents leave its accounts out, so a
    // balance below it cannot change their amounts. With C inside a disabled B inside A, C and B
    // are updated and A is not.
    if (!folder->enabled()) break;
  }
  if (!notify || collected.isEmpty()) return;
  // Inside a batch the folders are only noted; updateAccountBalancesWithDifferences reports them
  // at its end.
  if (m_collectedListUpdates)
    m_collectedListUpdates->unite(collected);
  else
    guiUpdateAccountListsKeyPath(collected, QStringLiteral("amount"));
}

void KvCAccountsManager::updateAllAccountLists() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("AccountList"));
  const auto lists = context->executeFetchRequest(request);
  if (!lists) return;
  QSet<KvCDAccountList*> updated;
  for (kvp::ManagedObject* object : *lists)
    if (auto* list = dynamic_cast<KvCDAccountList*>(object)) {
      // The order of the folders does not matter, because each one is summed from its accounts and
      // not from other folders.
      updateAccountListBalanceFor(list);
      updated.insert(list);
    }
  // One notice for all folders, sent when every amount is set, so that no controller reads a mix
  // of old and new amounts.
  if (!m_controllers.isEmpty() && !updated.isEmpty())
    guiUpdateAccountListsKeyPath(updated, QStringLiteral("amount"));
}

QStringList KvCAccountsManager::currenciesWithoutRateInAccountList(KvCDAccountList* list) const {
  QStringList missing;
  if (!list || list->currency().isEmpty()) return missing;
  const QString currency = list->currency();
  for (KvCDAccount* account : allActiveAccountsInAccountList(list)) {
    const kvp::Decimal balance = account->balance();
    // These conditions mirror updateAccountListBalanceFor and must change together with it: the
    // result names the currencies that leave the folder without an amount. Each is listed once,
    // however many accounts use it.
    if (balance.isNaN() || balance.isZero() || account->currency() == currency ||
        missing.contains(account->currency()))
      continue;
    const kvp::Decimal rate =
        m_services->hasExchangeRateManager()
            ? m_services->currentExchangeRateFromTo(account->currency(), currency)
            : kvp::Decimal::notANumber();
    if (rate.isNaN() || rate.isZero()) missing.append(account->currency());
  }
  // Sorted, so that the result does not depend on the order of the accounts in the tree.
  missing.sort();
  return missing;
}

void KvCAccountsManager::updateAllAccountBalancesFromCurrentDayBalances() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  const auto accounts = allAccountsUnsorted();
  if (!context || !accounts) return;
  // The whole of today counts, later days do not.
  const QDateTime endOfToday = KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
  for (KvCDAccount* account : *accounts) {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("DayBalance"));
    // Newest first with a limit of one gives the latest day balance up to today. With entries for
    // the 1st, 5th and 20th and today being the 10th, the one of the 5th is taken.
    request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), false)});
    request.setFetchLimit(1);
    request.setPredicate(kvp::Predicate::format(QStringLiteral("(account == %@ AND date <= %@)"),
                                                account, endOfToday));
    const auto found = context->executeFetchRequest(request);
    if (found && found->size() == 1) {
      const kvp::Decimal end =
          KvCStoredValue::decimal(found->first(), QStringLiteral("end_balance"));
      // A day balance without a valid end value leaves the account's balance as it was.
      if (!end.isNaN()) account->setBalance(end);
    } else {
      // Without a day balance up to today the account stands at its start amount, or at zero if
      // that is not set.
      const kvp::Decimal start = KvCStoredValue::decimal(account, QStringLiteral("start_amount"));
      account->setBalance(start.isNaN() ? kvp::Decimal::zero() : start);
    }
  }
  // Sent in a second loop, after all balances are set. The folder amounts are not recomputed here;
  // that is the work of updateAllAccountLists.
  if (!m_controllers.isEmpty())
    for (KvCDAccount* account : *accounts)
      guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
}

bool KvCAccountsManager::updateAccountBalanceWithDifferenceForAccount(
    const kvp::Decimal& difference, KvCDAccount* account) {
  // False is returned only for input that cannot be used; a difference that changes nothing still
  // counts as success.
  if (difference.isNaN() || !account) return false;
  const kvp::Decimal current = account->computedBalance();
  const kvp::Decimal updated =
      (current + difference)
          .roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
  // Compared after rounding, so a difference too small to show, or zero, causes no notices and no
  // work on the folders.
  if (!current.isNaN() && current == updated) return true;
  // Must come before the folders are recomputed, because updateAccountListBalanceFor reads the
  // balance from the account.
  account->setBalance(updated);
  setNeedsWidgetUpdateForAccount(account);
  guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
  updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
  return true;
}

void KvCAccountsManager::updateAccountBalancesWithDifferences(
    const QList<KvCDAccount*>& accounts, const QHash<KvCDAccount*, kvp::Decimal>& differences) {
  // A batch over many accounts of one folder would otherwise redraw the folder and the funds
  // once for every account.
  QSet<KvCDAccountList*> lists;
  // While this pointer is set, the folder notices go into the local set; the notices for single
  // accounts are still sent at once. The former value is kept, so that a batch started within
  // another one leaves the outer collection in place.
  QSet<KvCDAccountList*>* const outer = std::exchange(m_collectedListUpdates, &lists);
  for (KvCDAccount* account : accounts)
    updateAccountBalanceWithDifferenceForAccount(differences.value(account), account);
  // Restored before the method returns, because lists is a local variable and the pointer to it
  // would dangle.
  m_collectedListUpdates = outer;
  // Ten accounts in one folder cause ten recomputations of it but only this one notice, which
  // names the folder once.
  if (!lists.isEmpty()) guiUpdateAccountListsKeyPath(lists, QStringLiteral("amount"));
}

// ---- Online.

void KvCAccountsManager::startOnlineSyncForAllAccounts() {
  // Counted on every call, even when there is no account to sync.
  m_services->incrementCounterForStatsKey(QStringLiteral("sync_all_accounts_manually"));
  const auto accounts = allOnlineAccounts();
  if (!accounts || accounts->isEmpty()) return;
  for (KvCDAccount* account : *accounts) {
    if (!m_services->syncSupportedForAcount(account)) continue;
    // Null for a provider that is not HBCI, for example an OFX one; the card test is then skipped
    // and the sync starts directly.
    auto* provider = dynamic_cast<KvCDHBCIProvider*>(
        account->online_relation()->relatedObject(QStringLiteral("online_provider")));
    // Only the medium with value 1 depends on a card being available. When it is missing, the user
    // is told and just this account is left out; the loop goes on with the next.
    if (provider && provider->integerValue(QStringLiteral("hbci_medium")) == 1 &&
        !m_services->isHBCICardAvailableForAccount(account)) {
      if (m_openDatabaseManager)
        m_openDatabaseManager->presentLowImportantMessageToUser(
            kvp::tr("_HBCI_NO_CHIPCARD_FOUND_FOR_ACCOUNT").arg(account->title()));
      continue;
    }
    // An error at the start of one sync is dropped here, so that it does not keep the remaining
    // accounts from syncing.
    KvErrorPtr ignored;
    m_services->startOptimizedOnlineSyncForRelation(account->online_relation(), &ignored);
  }
}

QString KvCAccountsManager::onlineImportForAccountStartNotification() {
  return QStringLiteral("OnlineImportForAccountStart");
}

QString KvCAccountsManager::onlineImportForAccountFinishedNotification() {
  return QStringLiteral("OnlineImportForAccountFinished");
}

void KvCAccountsManager::importStartsFor(KvCDAccount* account) {
  // The registered controllers hear of the start before the observers of the notification do;
  // importFinishedFor keeps the same order.
  guiUpdateImportStartsForAccount(account);
  QVariantMap info;
  // Stored under the base type kvp::ManagedObject*, so observers have to read it as that type and
  // cast. Without an account the key is absent instead of holding null.
  if (account)
    info.insert(QStringLiteral("account"), QVariant::fromValue<kvp::ManagedObject*>(account));
  kvp::NotificationCenter::defaultCenter().post(onlineImportForAccountStartNotification(), this,
                                                info);
}

void KvCAccountsManager::importFinishedFor(KvCDAccount* account) {
  guiUpdateImportFinishedForAccount(account);
  QVariantMap info;
  if (account)
    info.insert(QStringLiteral("account"), QVariant::fromValue<kvp::ManagedObject*>(account));
  kvp::NotificationCenter::defaultCenter().post(onlineImportForAccountFinishedNotification(), this,
                                                info);
}

void KvCAccountsManager::progressUpdateForAccount(float progress, KvCDAccount* account) {
  guiUpdateProgressForAccount(progress, account);
}

void KvCAccountsManager::importError(const KvErrorPtr& error) {
  // Without a database manager there is nobody to show the error, and it is dropped.
  if (m_openDatabaseManager) m_openDatabaseManager->presentError(error);
}

void KvCAccountsManager::updatedHBCIRecurringTransactionsForAccount(KvCDAccount* account) {
  // The plain and the SEPA orders are cached under separate key paths, so a controller that
  // watches only one of them still gets its notice.
  guiUpdateAccountKeyPath(account, QStringLiteral("cached_HBCI_RecurringTransactions"));
  guiUpdateAccountKeyPath(account, QStringLiteral("cached_HBCI_SepaRecurringTransactions"));
}

void KvCAccountsManager::updatedHBCIDateBasedTransactionsForAccount(KvCDAccount* account) {
  guiUpdateAccountKeyPath(account, QStringLiteral("cached_HBCI_DateBasedTransactions"));
  guiUpdateAccountKeyPath(account, QStringLiteral("cached_HBCI_SepaDateBasedTransactions"));
}

// ---- Resetting.

bool KvCAccountsManager::resetCountOfNewTransactionsForAccount(KvCDAccount* account) {
  if (!account) return false;
  account->resetCountOfNewTransactions();
  guiUpdateAccountKeyPath(account, QStringLiteral("count_of_new_transactions"));
  return true;
}

bool KvCAccountsManager::resetAllWarningsForAccount(KvCDAccount* account) {
  // Makes the transactions manager if needed; when there is none, the warnings count as not reset
  // and the result is false.
  KvCTransactionsManagerInterface* transactions = transactionsManager();
  return transactions && transactions->resetAllDayBalanceWarningsForAccount(account);
}

// ---- Passed on to the transactions manager.

void KvCAccountsManager::guiUpdateTransactionsAddedToTransactionsManager(
    const QList<KvCDEntry*>& entries) {
  // The notices in this group use the member directly and do not call transactionsManager(): as
  // long as no transactions manager exists there is nothing to refresh, and a mere notice should
  // not create one.
  if (m_transactionsManager) m_transactionsManager->guiUpdateTransactionsAdded(entries);
}

void KvCAccountsManager::guiUpdateSplitsAddedToTransactionsManager(
    const QList<KvCDSplitEntry*>& splits) {
  if (m_transactionsManager) m_transactionsManager->guiUpdateSplitsAdded(splits);
}

void KvCAccountsManager::guiUpdateTransactionsKeyPathToTransactionsManager(
    const QList<KvCDBasisEntry*>& entries, const QString& keyPath) {
  if (m_transactionsManager) m_transactionsManager->guiUpdateTransactionsKeyPath(entries, keyPath);
}

void KvCAccountsManager::guiUpdateForDayBalancesInSetToTransactionsManager(
    const QSet<KvCDDayBalance*>& dayBalances) {
  if (m_transactionsManager) m_transactionsManager->guiUpdateForDayBalancesInSet(dayBalances);
}

void KvCAccountsManager::guiUpdateTransactionListToTransactionsManager() {
  if (m_transactionsManager) m_transactionsManager->guiUpdateTransactionList();
}

bool KvCAccountsManager::createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
    KvErrorPtr* error, bool respect) {
  // Real work, unlike the notices above, so the transactions manager is made if needed. When none
  // can be made there are no rules to carry out, which counts as success and leaves error
  // untouched.
  KvCTransactionsManagerInterface* transactions = transactionsManager();
  return !transactions ||
         transactions->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
             error, respect);
}

bool KvCAccountsManager::
    deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
        int mode, KvErrorPtr* error) {
  // A negative mode is passed on as 0 further down, because converting it to the unsigned type
  // would wrap: -1 would become 18446744073709551615.
  KvCTransactionsManagerInterface* transactions = transactionsManager();
  return !transactions ||
         transactions
             ->deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
                 mode < 0 ? 0 : quint64(mode), error);
}

bool KvCAccountsManager::mediaObjectsGarbageCollectorSlice() {
  KvCTransactionsManagerInterface* transactions = transactionsManager();
  // Without a transactions manager there are no media objects to go through, and the answer is
  // true.
  return !transactions || transactions->mediaObjectsGarbageCollectorSlice();
}

void KvCAccountsManager::resetGarbageCollectorCaches() {
  // The account images belong to this class and are cleared every time. The media cache lives in
  // the transactions manager, so one that has not been made has nothing to clear and is not
  // created for it.
  clearAccountImagesGarbageCollectorCache();
  if (m_transactionsManager) m_transactionsManager->clearMediaFilesGarbageCollectorCache();
}
