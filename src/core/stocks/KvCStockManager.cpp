/*
 * Carries out the operations on a tree of folders, stocks, buys or sales and price entries, and
 * keeps the numbers derived from them in step. A change is written to the stored object first.
 * Then the stock's value, its profit or loss and the amounts of the folders above it are
 * recalculated as far as the change touches them, and the registered controllers are told which
 * key path changed. Each level reads what the level below has stored, so the order counts: a
 * stock's price before its value, and its value before its profit and the folder amounts. NaN
 * stands throughout for a number that is not known, which is kept apart from 0. Objects are
 * reached through the open database manager, and without a context the queries give empty lists.
 */
#include "KvCStockManager.h"

#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCDUser.h"
#include "KvCCurrencyManager.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCQuoteService.h"
#include "KvCStockChartDataSourceInfo.h"
#include "KvCStockChartFactory.h"
#include "KvCStockDataSource.h"
#include "KvCStockGuiProtocol.h"
#include "KvCTransportSettings.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

#include <cmath>

namespace {

const QString kBuys = QStringLiteral("buys");
const QString kStockEntries = QStringLiteral("stock_entries");

// The stored decimal, NaN when unset.
kvp::Decimal stored(const kvp::ManagedObject* object, const QString& key) {
  // The null test comes before the conversion so that an unset attribute reaches the callers as
  // NaN. They test for exactly that to tell "unknown" from a stored 0.
  const QVariant value = object->valueForKey(key);
  return value.isNull() ? kvp::Decimal::notANumber() : object->decimalValue(key);
}

// Equal decimals: numerically, and "none" only equals "none".
bool sameDecimal(const kvp::Decimal& a, const kvp::Decimal& b) {
  // NaN is settled before the comparison, because under the usual rule NaN does not equal itself.
  // A value that was unknown and stays unknown would otherwise count as changed, and be written
  // and announced on each recalculation.
  if (a.isNaN() || b.isNaN()) return a.isNaN() && b.isNaN();
  return a == b;
}

// An object that is deleted or has left its context must be neither written nor given new members,
// so this tests more than the pointer.
bool usable(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

QString localized(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// Runs a request and keeps the objects of type T. A null context and a failed request both give an
// empty list, so a caller cannot tell them from "nothing found". A null predicate sets no
// condition, and a limit of 0 means no limit.
template <typename T>
QList<T*> fetch(kvp::ManagedObjectContext* context, const QString& entity,
                const kvp::PredicatePtr& predicate, const QList<kvp::SortDescriptor>& sort = {},
                int limit = 0) {
  QList<T*> result;
  if (!context) return result;
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(predicate);
  if (!sort.isEmpty()) request.setSortDescriptors(sort);
  if (limit > 0) request.setFetchLimit(limit);
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
  return result;
}

// Collects depth first, in the order of the members. The flag of the starting folder is not
// tested, only the flags of what lies below it. For a root holding stock A and an excluded folder
// F with stock B, a call on the root gives A, while a call on F gives B. The visited set ends the
// recursion should folders ever contain each other.
void appendActiveStocks(const KvCDStockList* list, QList<KvCDStock*>* result,
                        QSet<const KvCDStockList*>* visited) {
  if (!list || visited->contains(list)) return;
  visited->insert(list);
  for (KvCDStockListObject* member : list->list_objects()) {
    if (auto* stock = dynamic_cast<KvCDStock*>(member)) {
      if (stock->included_in_funds()) result->append(stock);
    } else if (auto* folder = dynamic_cast<KvCDStockList*>(member)) {
      if (folder->included_in_funds()) appendActiveStocks(folder, result, visited);
    }
  }
}

}  // namespace

KvCStockManager::KvCStockManager(KvCOpenDatabaseManager* database,
                                 std::shared_ptr<KvCLedgerServicesInterface> services,
                                 std::shared_ptr<KvCStockChartFactory> charts)
    : m_openDatabaseManager(database),
      m_services(std::move(services)),
      m_transport(std::make_unique<KvCTransportSettings>()),
      m_charts(std::move(charts)) {
  // The chart window ends with the last moment of the current day and starts with the first moment
  // of the day 5184000 seconds earlier, which is 60 days of 86400 seconds. It is computed here, at
  // construction, and later used as the period of the history requests.
  KvHelper* helper = KvHelper::helper();
  m_cachedChartIntervallEndDate = helper->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
  m_cachedChartIntervallStartDate =
      helper->getFirstDayTimeOfDay(m_cachedChartIntervallEndDate.addSecs(-5184000));
}

KvCStockManager::~KvCStockManager() {
  // Refreshing stops first, so that no new work starts while the controllers are being told. They
  // get the pointer while the manager is still whole, and must drop it during the call.
  stopRefreshing();
  m_controllers.forEach([this](KvCStockGuiProtocol* c) { c->stockManagerWillDeallocate(this); });
}

// ---- Lifecycle.

void KvCStockManager::onOpenDatabase() {
  // The root folder's amount covers every included stock of the tree; the other folders keep
  // what they stored until something below them changes.
  scheduleRefresh();
  // mainStockList() creates a missing root, so opening a database can already write to it. Without
  // a user it gives null, which the walk accepts. With false the amount is stored without telling
  // the controllers.
  updateStockListAmountsDownFromWithGUIUpdates(mainStockList(), false);
}

void KvCStockManager::databaseWillBeClosed() { stopRefreshing(); }

// From here on managedObjectContext() and currentUser() give null, so later queries come back
// empty instead of reaching a manager that is gone.
void KvCStockManager::openDatabaseManagerWillDeallocate() { m_openDatabaseManager = nullptr; }

// Entry point for callers that hold the folder only as a general managed object. An object of
// another type becomes null in the cast, and the overload called here refuses null. Its result is
// dropped.
void KvCStockManager::changeCurrencyForStockList(const QString& isoCode, kvp::ManagedObject* list) {
  changeCurrencyForStockList(isoCode, dynamic_cast<KvCDStockList*>(list));
}

// Null both without a manager and while the manager has no context available. Callers have to test
// the result before use, as fetch() does.
kvp::ManagedObjectContext* KvCStockManager::managedObjectContext() const {
  if (!m_openDatabaseManager || !m_openDatabaseManager->isManagedObjectContextAvailable())
    return nullptr;
  return m_openDatabaseManager->managedObjectContext();
}

KvCDUser* KvCStockManager::currentUser() const {
  return m_openDatabaseManager ? dynamic_cast<KvCDUser*>(m_openDatabaseManager->currentUser())
                               : nullptr;
}

// The delete methods call this after deleting and before they recalculate or announce, so that the
// deletion is worked into the object graph by the time remaining members are read.
void KvCStockManager::processPendingChanges() {
  if (kvp::ManagedObjectContext* context = managedObjectContext()) context->processPendingChanges();
}

// ---- GUI controllers.

bool KvCStockManager::addStockGuiController(KvCStockGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCStockManager::removeStockGuiController(KvCStockGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCStockManager::guiUpdateStockLists() {
  m_controllers.forEach([](KvCStockGuiProtocol* c) { c->stockListsUpdated(); });
}

void KvCStockManager::guiUpdateStockKeyPath(KvCDStock* stock, const QString& keyPath) {
  m_controllers.forEach([&](KvCStockGuiProtocol* c) { c->updateStockKeyPath(stock, keyPath); });
}

void KvCStockManager::guiUpdateStockListKeyPath(KvCDStockList* list, const QString& keyPath) {
  m_controllers.forEach([&](KvCStockGuiProtocol* c) { c->updateStockListKeyPath(list, keyPath); });
}

void KvCStockManager::guiUpdateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) {
  m_controllers.forEach([&](KvCStockGuiProtocol* c) { c->updateStockBuyKeyPath(buy, keyPath); });
  // A buy's date, price, shares and kind make its stock's shares, value and profit: every view
  // of the stock shows the change, also where the value stays unknown (no price) and so is not
  // announced by itself. Not as "buys": the list of buys stays as it is under its editor.
  KvCDStock* stock = buy ? buy->stock() : nullptr;
  if (!stock) return;
  guiUpdateStockKeyPath(stock, QStringLiteral("shares"));
  // The folders' totals say whether a value in them is unknown.
  QList<KvCDStockList*> folders;
  // The chain of folders is collected completely before the first one is announced, so a
  // controller that changes the tree during its call does not disturb the walk. Unlike the walk
  // that updates amounts, this one goes on above a folder excluded from the funds. The contains()
  // test ends it if the parents form a ring.
  for (KvCDStockList* folder = stock->list(); folder && !folders.contains(folder);
       folder = folder->list())
    folders.append(folder);
  for (KvCDStockList* folder : folders) guiUpdateStockListKeyPath(folder, QStringLiteral("amount"));
}

void KvCStockManager::guiUpdateStockEntryKeyPath(KvCDStockEntry* entry, const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCStockGuiProtocol* c) { c->updateStockEntryKeyPath(entry, keyPath); });
}

void KvCStockManager::guiUpdateChartDataSourceForStock(QObject* dataSource, KvCDStock* /*stock*/) {
  m_controllers.forEach(
      [&](KvCStockGuiProtocol* c) { c->stockChartDataSourceUpdated(dataSource); });
}

void KvCStockManager::guiUpdateStockBuyListsForAllStocks() {
  // Without listeners the fetch of all stocks would be wasted work.
  if (m_controllers.isEmpty()) return;
  for (KvCDStock* stock : allStocks()) guiUpdateStockKeyPath(stock, kBuys);
}

void KvCStockManager::guiUpdateStockEntryListsForAllStocks() {
  if (m_controllers.isEmpty()) return;
  for (KvCDStock* stock : allStocks()) guiUpdateStockKeyPath(stock, kStockEntries);
}

// ---- The tree.

KvCDStockList* KvCStockManager::mainStockList() {
  // Gets the user's root folder, or creates and attaches it on first use, so callers may treat a
  // null folder argument as "the root". Null remains possible, without a user or when the
  // insertion fails. No currency is set here, and updateAmountForStockList() skips a folder whose
  // currency is empty.
  KvCDUser* user = currentUser();
  if (!user) return nullptr;
  if (KvCDStockList* root = user->mainStockList()) return root;
  KvCDStockList* root = KvCDStockList::insertNewObjectInContext(user->managedObjectContext());
  if (!root) return nullptr;
  root->setAmount(kvp::Decimal::zero());
  user->setMainStockList(root);
  return root;
}

QString KvCStockManager::newCurrencyCode() const {
  // Falls back to USD so that new stocks and folders do not start with an empty currency code: a
  // folder without one gets no amount, and the methods that change a currency refuse an empty
  // code.
  const KvCDUser* user = currentUser();
  const QString main = user ? user->main_currency() : QString();
  return main.isEmpty() ? QStringLiteral("USD") : main;
}

KvCDStock* KvCStockManager::addNewStockToStockList(KvCDStockList* list) {
  // A null list stands for the root. The stock is put into its folder and given all its starting
  // values before the controllers are told, so they meet a complete object. Folder amounts are not
  // recalculated, since a stock without buys adds nothing to them.
  KvCDStockList* folder = list ? list : mainStockList();
  if (!folder || !folder->managedObjectContext()) return nullptr;
  KvCDStock* stock = KvCDStock::insertNewObjectInContext(folder->managedObjectContext());
  if (!stock) return nullptr;
  folder->addList_objectsObject(stock);
  stock->setColorObject(KvColor::randomColorWithAlpha(1.0));
  stock->setIncluded_in_funds(true);
  stock->setColor_marked(false);
  // Without a quote service a new stock could never get a price: its prices are entered by hand.
  stock->setDatasource(KvCQuoteService::baseURL().isValid() ? 1 : 0);
  stock->setLast_day_high_rate(kvp::Decimal::zero());
  stock->setLast_day_low_rate(kvp::Decimal::zero());
  stock->setLast_opening_rate(kvp::Decimal::zero());
  stock->setLast_stock_rate(kvp::Decimal::zero());
  stock->setLast_rate_change(kvp::Decimal::zero());
  stock->setLast_stock_volume(0);
  stock->setCurrency(newCurrencyCode());
  stock->setName(localized("_STOCKS_NEW_STOCK"));
  guiUpdateStockLists();
  return stock;
}

KvCDStockList* KvCStockManager::addNewStockListToStockList(KvCDStockList* list) {
  // As with a new stock, null means the root and the announcement comes last. An amount of 0 is
  // right from the start because the new folder is still empty.
  KvCDStockList* parent = list ? list : mainStockList();
  if (!parent || !parent->managedObjectContext()) return nullptr;
  KvCDStockList* folder = KvCDStockList::insertNewObjectInContext(parent->managedObjectContext());
  if (!folder) return nullptr;
  folder->setCurrency(newCurrencyCode());
  parent->addList_objectsObject(folder);
  folder->setAmount(kvp::Decimal::zero());
  folder->setColorObject(KvColor::randomColorWithAlpha(1.0));
  guiUpdateStockLists();
  return folder;
}

KvCDStockBuy* KvCStockManager::addNewStockBuyToStock(KvCDStock* stock) {
  if (!usable(stock)) return nullptr;
  KvCDStockBuy* buy = KvCDStockBuy::insertNewObjectInContext(stock->managedObjectContext());
  if (!buy) return nullptr;
  buy->setStock(stock);
  buy->setDate(KvHelper::actual_Kv_date());
  buy->setIs_sale(false);
  // The stock caches its number of shares. Adding or deleting a buy, or changing its quantity or
  // kind, must clear that cache before the values are recalculated, or the old count would be
  // multiplied by the price.
  stock->clearCachedNumberOfShares();
  // A buy being entered makes a holding: without a price its value is unknown from now on.
  recalculateValues(stock);
  guiUpdateStockKeyPath(stock, kBuys);
  return buy;
}

KvCDStockEntry* KvCStockManager::addNewStockEntryToStock(KvCDStock* stock) {
  if (!usable(stock)) return nullptr;
  const QDateTime now = KvHelper::actual_Kv_date();
  bool dayTaken = false;
  // Looks for an entry of the current day among those the stock already has, before the new one is
  // attached, so that the new entry is not compared with itself.
  for (const KvCDStockEntry* other : stock->stock_entries())
    if (KvHelper::helper()->sameDateDate2(other->date(), now)) dayTaken = true;
  KvCDStockEntry* entry = KvCDStockEntry::insertNewObjectInContext(stock->managedObjectContext());
  if (!entry) return nullptr;
  // A second entry on one day would break the one-price-per-day rule: it waits for a date.
  if (!dayTaken) entry->setDate(now);
  entry->setStock(stock);
  for (const char* key :
       {"low_amount", "high_amount", "close_amount", "adj_close_amount", "open_amount", "volume"})
    entry->setStampedValueForKey(QVariant::fromValue(kvp::Decimal::zero()),
                                 QString::fromLatin1(key));
  // For a stock with hand-entered prices the new entry, if it got today's date, becomes the latest
  // price at once. With 10 shares at 20 the value was 200. The entry's closing price of 0 counts
  // as no price, so the value becomes unknown until a price is typed in.
  setNewestStockEntryAsLatestStockRateIfInManualModeForStock(stock);
  guiUpdateStockKeyPath(stock, kStockEntries);
  return entry;
}

// ---- Deleting.

bool KvCStockManager::internalDeleteStockError(KvCDStock* stock, KvErrorPtr* error) {
  // Marks one stock as deleted and leaves pending changes, folder amounts and announcements to the
  // callers, which can then do them once for a whole group. A stock with a running request is
  // refused, with an explanation chained to the error when the caller passed one. Null counts as a
  // failure here, whereas a null folder counts as already deleted.
  if (!stock) return false;
  if (isLoadingStock(stock)) {
    if (error) {
      const QString name =
          stock->name().isEmpty() ? localized("_STOCKS_UNNAMED_STOCK") : stock->name();
      QString description = localized("_STOCK_DELETE_CANCELED_DESC");
      // QString::arg() warns when its text has no place marker, which a missing or differently
      // worded translation can cause, so the name is filled in only where "%1" is present.
      if (description.contains(QLatin1String("%1"))) description = description.arg(name);
      KvError::chainError(error, KvError::errorWithTitleDescription(
                                     localized("_STOCK_DELETE_CANCELED"), description));
    }
    return false;
  }
  kvp::ManagedObjectContext* context = stock->managedObjectContext();
  if (!context) return false;
  context->deleteObject(stock);
  return true;
}

bool KvCStockManager::deleteStocksError(const QList<KvCDStock*>& stocks, KvErrorPtr* error) {
  if (stocks.isEmpty()) return true;
  // The parents are noted before the deletion, while the stocks still lead to them. Each is kept
  // once, so deleting five stocks of one folder updates that folder's chain a single time.
  QList<KvCDStockList*> parents;
  for (KvCDStock* stock : stocks)
    if (stock && stock->list() && !parents.contains(stock->list())) parents.append(stock->list());
  // A refusal does not stop the loop: the other stocks are still deleted and the result is false.
  // Amounts and lists are refreshed in either case, because some of the stocks may be gone.
  bool result = true;
  for (KvCDStock* stock : stocks)
    if (!internalDeleteStockError(stock, error)) result = false;
  processPendingChanges();
  for (KvCDStockList* parent : parents) updateStockListAmountsDownFromWithGUIUpdates(parent, true);
  guiUpdateStockLists();
  return result;
}

bool KvCStockManager::internalDeleteStockListError(KvCDStockList* list, KvErrorPtr* error) {
  if (!list) return true;
  kvp::ManagedObjectContext* context = list->managedObjectContext();
  if (!context) return false;
  // Works on a copied list, since deleting members may change the folder's own. The contents go
  // before the folder, and the first refusal ends the work. With members A, B and C, where B is
  // loading, A is marked as deleted while B, C and the folder stay, so the folder still holds what
  // could not be removed.
  const QList<KvCDStockListObject*> members = list->list_objects();
  for (KvCDStockListObject* member : members) {
    bool deleted = true;
    if (auto* stock = dynamic_cast<KvCDStock*>(member))
      deleted = internalDeleteStockError(stock, error);
    else if (auto* folder = dynamic_cast<KvCDStockList*>(member))
      deleted = internalDeleteStockListError(folder, error);
    if (!deleted) return false;
  }
  context->deleteObject(list);
  return true;
}

bool KvCStockManager::deleteStockListError(KvCDStockList* list, KvErrorPtr* error) {
  if (!list) return true;
  // The parent must be read before the folder is deleted. Its amounts are refreshed even after a
  // refusal, because members in front of the refusing one may already be gone. A parent of null is
  // accepted by the walk.
  KvCDStockList* parent = list->list();
  const bool result = internalDeleteStockListError(list, error);
  processPendingChanges();
  updateStockListAmountsDownFromWithGUIUpdates(parent, true);
  guiUpdateStockLists();
  return result;
}

bool KvCStockManager::deleteStockBuyError(KvCDStockBuy* buy, KvErrorPtr* /*error*/) {
  if (!buy || !buy->managedObjectContext()) return false;
  // The stock is read while the buy still refers to it. Clearing the share cache and recalculating
  // wait until the deletion has been processed, so that they work from the remaining buys.
  KvCDStock* stock = buy->stock();
  buy->managedObjectContext()->deleteObject(buy);
  processPendingChanges();
  if (stock) {
    stock->clearCachedNumberOfShares();
    recalculateValues(stock);
    guiUpdateStockKeyPath(stock, kBuys);
  }
  return true;
}

bool KvCStockManager::deleteStockEntryError(KvCDStockEntry* entry, KvErrorPtr* /*error*/) {
  if (!entry || !entry->managedObjectContext()) return false;
  KvCDStock* stock = entry->stock();
  entry->managedObjectContext()->deleteObject(entry);
  processPendingChanges();
  // With hand-entered prices the newest remaining entry now supplies the latest price. For a stock
  // with another data source that call does nothing, and only the list of entries is announced.
  if (stock) {
    setNewestStockEntryAsLatestStockRateIfInManualModeForStock(stock);
    guiUpdateStockKeyPath(stock, kStockEntries);
  }
  return true;
}

void KvCStockManager::deleteAllEntriesOfStock(KvCDStock* stock) {
  // Uses the stock without a null test, so callers must have made one, as both do. They also
  // process the pending changes and announce the result.
  kvp::ManagedObjectContext* context = stock->managedObjectContext();
  if (!context) return;
  for (KvCDStockEntry* entry : stock->stock_entries()) context->deleteObject(entry);
}

bool KvCStockManager::deleteEntriesForStockError(KvCDStock* stock, KvErrorPtr* /*error*/) {
  if (!stock) return false;
  deleteAllEntriesOfStock(stock);
  processPendingChanges();
  guiUpdateStockKeyPath(stock, kStockEntries);
  return true;
}

// ---- Moving.

bool KvCStockManager::moveListObject(qsizetype index, KvCDStockListObject* object,
                                     KvCDStockList* target) {
  // Shared by the moves of stocks and of folders, whose callers have ruled out null arguments and
  // negative indexes. The position in the target decides between an insertion from elsewhere and a
  // reordering. The lists are announced even when the move is refused.
  const QList<KvCDStockListObject*> members = target->list_objects();
  bool result = false;
  const qsizetype position = members.indexOf(object);
  if (position < 0) {
    // From another folder the index is an insertion position; past the end is refused rather
    // than inserted somewhere else.
    if (index <= members.size()) {
      // The old folder is read before the insertion, which gives the object a new parent. Both
      // chains then need new amounts. They are updated silently, because the announcement of the
      // lists follows at the end.
      KvCDStockList* oldFolder = object->list();
      target->insertObjectInList_objectsAtIndex(object, index);
      if (oldFolder) updateStockListAmountsDownFromWithGUIUpdates(oldFolder, false);
      updateStockListAmountsDownFromWithGUIUpdates(target, false);
      result = true;
    }
  } else if (position == index) {
    result = true;
  } else if (index <= members.size()) {
    // Here an index equal to the size means "to the end", but a member that is already in the list
    // can go no further than size - 1. In [A, B, C], moving A to index 3 uses position 2. Moving C
    // to index 3 also gives 2, where it already is, so nothing is moved and the result is true.
    const qsizetype destination = index == members.size() ? index - 1 : index;
    if (destination != position) target->insertObjectInList_objectsAtIndex(object, destination);
    result = true;
  }
  guiUpdateStockLists();
  return result;
}

bool KvCStockManager::setStockIndexInStockListToIndexForStockInStockList(qsizetype index,
                                                                         KvCDStock* stock,
                                                                         KvCDStockList* target) {
  if (!stock || !target || index < 0) return false;
  return moveListObject(index, stock, target);
}

bool KvCStockManager::setStockListIndexInStockListToIndexForStockListInStockList(
    qsizetype index, KvCDStockList* list, KvCDStockList* target) {
  if (!list || !target || index < 0) return false;
  // Walks from the target up through its parents and refuses if it meets the folder being moved.
  // With X inside the root and Y inside X, moving X into Y meets Y and then X, and fails.
  // Otherwise X and Y would contain each other and be cut off from the root. Moving a folder into
  // itself fails at the first step.
  QSet<KvCDStockList*> visited;
  for (KvCDStockList* folder = target; folder && !visited.contains(folder);
       folder = folder->list()) {
    if (folder == list) return false;
    visited.insert(folder);
  }
  return moveListObject(index, list, target);
}

// ---- Changes of stocks.

bool KvCStockManager::changeStockNameForStock(const QString& name, KvCDStock* stock) {
  // The change methods share one contract: false means the arguments were refused, and true
  // without a write or an announcement means the value was already stored.
  // changeStockEntryDateForStockEntry() differs, as it refuses a day that is already taken, even
  // by the entry itself.
  if (!usable(stock)) return false;
  if (stock->name() == name) return true;
  stock->setName(name);
  guiUpdateStockKeyPath(stock, QStringLiteral("name"));
  return true;
}

bool KvCStockManager::changeStockColorForStock(const std::optional<KvColor>& color,
                                               KvCDStock* stock) {
  if (!stock || !color) return false;
  const std::optional<KvColor> old = stock->colorObject();
  if (old && *old == *color) return true;
  stock->setColorObject(color);
  // A cached chart keeps its own row colour, so it is recoloured directly instead of being
  // refilled. Without a chart factory or a cached chart, storing the colour is enough.
  if (m_charts) {
    if (KvCStockChartDataSourceInfo* info = existingChartDataSourceInfoForStock(stock))
      m_charts->setColorForRow(info->chartDataSource().get(), color->systemColor(), 0);
  }
  guiUpdateStockKeyPath(stock, QStringLiteral("color"));
  return true;
}

bool KvCStockManager::changeStockMarkColoredForStock(bool marked, KvCDStock* stock) {
  if (!stock) return false;
  // The comparison counts only when a value is stored. A flag that was never set is therefore
  // written and announced, even if its accessor already returns the requested value. The other
  // flags and the data source are tested in the same way.
  if (stock->valueForKey(QStringLiteral("color_marked")).isValid() &&
      stock->color_marked() == marked)
    return true;
  stock->setColor_marked(marked);
  guiUpdateStockKeyPath(stock, QStringLiteral("color_marked"));
  return true;
}

bool KvCStockManager::changeStockIncludeInFundsForStock(bool included, KvCDStock* stock) {
  if (!stock) return false;
  if (stock->valueForKey(QStringLiteral("included_in_funds")).isValid() &&
      stock->included_in_funds() == included)
    return true;
  stock->setIncluded_in_funds(included);
  // The stock's own value does not depend on the flag, but its share in the amounts above does, so
  // the walk starts at the folder that holds it.
  updateStockListAmountsDownFromWithGUIUpdates(stock->list(), true);
  guiUpdateStockKeyPath(stock, QStringLiteral("included_in_funds"));
  return true;
}

bool KvCStockManager::changeDataSourceForStock(qint64 dataSource, KvCDStock* stock) {
  if (!stock) return false;
  if (stock->valueForKey(QStringLiteral("datasource")).isValid() &&
      stock->datasource() == dataSource)
    return true;
  stock->setDatasource(dataSource);
  if (dataSource != 0) {
    // Any data source other than 0 fetches its prices, so the history of the chart window and the
    // latest quote are both requested at once.
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, m_cachedChartIntervallStartDate,
                                                             m_cachedChartIntervallEndDate);
    refreshRecentStockDataFromDataSource(stock);
  } else {
    // Must come after the data source was set to 0, since it does nothing in any other mode. It
    // copies a whole entry, including the day's high, low, opening price and volume, and these are
    // cleared again below.
    setNewestStockEntryAsLatestStockRateIfInManualModeForStock(stock);
    // Of the downloaded quote only the latest price (and the values computed from it) remains.
    stock->setData_start_date(QDateTime());
    stock->setData_end_date(QDateTime());
    stock->setLast_day_high_rate(kvp::Decimal::zero());
    stock->setLast_day_low_rate(kvp::Decimal::zero());
    stock->setLast_opening_rate(kvp::Decimal::zero());
    stock->setLast_rate_change(kvp::Decimal::zero());
    stock->setLast_stock_rate_date_time(QDateTime());
    stock->setLast_stock_volume(0);
    stock->setLast_update(QDateTime());
    // A cached chart is refilled for the period it already shows, so that it matches the stock's
    // new state, and its listeners are told separately from those of the stock.
    if (KvCStockChartDataSourceInfo* info = existingChartDataSourceInfoForStock(stock)) {
      updateChartDataSourceForStockWithDataBetweenStartDateAndEndDate(
          info->chartDataSource().get(), stock, info->chartStartDate(), info->chartEndDate());
      guiUpdateChartDataSourceForStock(info->chartDataSource().get(), stock);
    }
  }
  guiUpdateStockKeyPath(stock, QString());
  return true;
}

bool KvCStockManager::changeStockSymbolForStock(const QString& symbol, KvCDStock* stock) {
  if (!usable(stock)) return false;
  if (stock->symbol() == symbol) return true;
  stock->setSymbol(symbol);
  // The old symbol's prices belong to another security.
  deleteAllEntriesOfStock(stock);
  processPendingChanges();
  stock->setLast_day_high_rate(kvp::Decimal::zero());
  stock->setLast_day_low_rate(kvp::Decimal::zero());
  stock->setLast_opening_rate(kvp::Decimal::zero());
  stock->setLast_stock_rate(kvp::Decimal::zero());
  stock->setLast_rate_change(kvp::Decimal::zero());
  stock->setLast_stock_volume(0);
  // The part after the last dot selects the currency: "ABC.DE" gives "DE" and so EUR, while "ABC"
  // gives an empty extension, which the table maps to USD. An extension missing from the table
  // gives an empty code.
  const qsizetype dot = symbol.lastIndexOf(u'.');
  const QString code = currencyCodeForStockExtension(dot < 0 ? QString() : symbol.mid(dot + 1));
  // The stock keeps its currency when the extension is not in the table or when the currency
  // manager has no entry for the code.
  if (!code.isEmpty() && KvCCurrencyManager::sharedCurrencyForIsoCode(code))
    changeStockCurrencyForStock(code, stock);
  // The requests come last, when the new symbol is stored and the old prices are gone, so that
  // their answers meet a stock already reset.
  refreshRecentStockDataFromDataSource(stock);
  refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, m_cachedChartIntervallStartDate,
                                                           m_cachedChartIntervallEndDate);
  guiUpdateStockKeyPath(stock, QString());
  return true;
}

bool KvCStockManager::changeStockCurrencyForStock(const QString& currency, KvCDStock* stock) {
  if (!stock || currency.isEmpty()) return false;
  if (stock->currency() == currency) return true;
  stock->setCurrency(currency);
  guiUpdateStockKeyPath(stock, QStringLiteral("currency"));
  return true;
}

bool KvCStockManager::changeStockLastStockRateForStock(const kvp::Decimal& rate, KvCDStock* stock) {
  // NaN is refused, but 0 is accepted and means "no price" to the recalculation, which then turns
  // to the newest price entry. The values are brought up to date before the rate is announced, so
  // a controller reading them finds matching numbers.
  if (!stock || rate.isNaN()) return false;
  if (sameDecimal(rate, stored(stock, QStringLiteral("last_stock_rate")))) return true;
  stock->setLast_stock_rate(rate);
  recalculateValues(stock);
  guiUpdateStockKeyPath(stock, QStringLiteral("last_stock_rate"));
  return true;
}

bool KvCStockManager::changeStockWinLossValueForStock(const kvp::Decimal& value, KvCDStock* stock) {
  // Stores the given number as it is. The next recalculateProfitLossValueForStock() replaces it if
  // the buys and the stored value give a different one.
  if (!stock || value.isNaN()) return false;
  if (sameDecimal(value, stored(stock, QStringLiteral("win_or_loss_value")))) return true;
  stock->setWin_or_loss_value(value);
  guiUpdateStockKeyPath(stock, QStringLiteral("win_or_loss_value"));
  return true;
}

bool KvCStockManager::changeStockValueOfSharesForStock(const kvp::Decimal& value,
                                                       KvCDStock* stock) {
  if (!stock || value.isNaN()) return false;
  if (sameDecimal(value, stored(stock, QStringLiteral("value_of_shares")))) return true;
  stock->setValue_of_shares(value);
  guiUpdateStockKeyPath(stock, QStringLiteral("value_of_shares"));
  return true;
}

// ---- Changes of folders.

bool KvCStockManager::changeIsOpenForStockList(bool open, KvCDStockList* list) {
  if (!list) return false;
  if (list->valueForKey(QStringLiteral("is_open")).isValid() && list->is_open() == open)
    return true;
  list->setIs_open(open);
  guiUpdateStockListKeyPath(list, QStringLiteral("is_open"));
  return true;
}

bool KvCStockManager::changeNameForStockList(const QString& name, KvCDStockList* list) {
  if (!usable(list)) return false;
  if (list->name() == name) return true;
  list->setName(name);
  guiUpdateStockListKeyPath(list, QStringLiteral("name"));
  return true;
}

bool KvCStockManager::changeColorForStockList(const std::optional<KvColor>& color,
                                              KvCDStockList* list) {
  if (!list || !color) return false;
  if (list->color() == color->data()) return true;
  list->setColorObject(color);
  guiUpdateStockListKeyPath(list, QStringLiteral("color"));
  return true;
}

bool KvCStockManager::changeColorMarkedForStockList(bool marked, KvCDStockList* list) {
  if (!list) return false;
  if (list->valueForKey(QStringLiteral("color_marked")).isValid() && list->color_marked() == marked)
    return true;
  list->setColor_marked(marked);
  guiUpdateStockListKeyPath(list, QStringLiteral("color_marked"));
  return true;
}

bool KvCStockManager::changeIncludeInFundsForStockList(bool included, KvCDStockList* list) {
  if (!list) return false;
  if (list->valueForKey(QStringLiteral("included_in_funds")).isValid() &&
      list->included_in_funds() == included)
    return true;
  list->setIncluded_in_funds(included);
  // Starts at the parent, because a folder's own amount is computed without regard to its own
  // flag. Only the folders above it count its stocks or leave them out.
  updateStockListAmountsDownFromWithGUIUpdates(list->list(), true);
  guiUpdateStockListKeyPath(list, QStringLiteral("included_in_funds"));
  return true;
}

bool KvCStockManager::changeCurrencyForStockList(const QString& currency, KvCDStockList* list) {
  if (!list || currency.isEmpty()) return false;
  if (list->currency() == currency) return true;
  list->setCurrency(currency);
  // The amount is expressed in the folder's currency, so it has to be summed anew from the stocks
  // rather than just relabelled.
  updateStockListAmountsDownFromWithGUIUpdates(list, true);
  guiUpdateStockListKeyPath(list, QStringLiteral("currency"));
  return true;
}

// ---- Changes of buys and sales.

bool KvCStockManager::changeStockBuyDateForStockBuy(const QDateTime& date, KvCDStockBuy* buy) {
  if (!buy || !date.isValid() || !buy->date().isValid()) return false;
  // Dates are compared by day. Another time on the same day counts as unchanged, so the stored
  // time stays as it was.
  if (KvHelper::helper()->sameDateDate2(buy->date(), date)) return true;
  buy->setDate(date);
  guiUpdateStockBuyKeyPath(buy, QStringLiteral("date"));
  return true;
}

bool KvCStockManager::changeStockBuyIsSaleForStockBuy(bool isSale, KvCDStockBuy* buy) {
  if (!buy) return false;
  if (buy->valueForKey(QStringLiteral("is_sale")).isValid() && buy->is_sale() == isSale)
    return true;
  buy->setIs_sale(isSale);
  if (KvCDStock* stock = buy->stock()) {
    stock->clearCachedNumberOfShares();
    recalculateValues(stock);
  }
  guiUpdateStockBuyKeyPath(buy, QStringLiteral("is_sale"));
  return true;
}

bool KvCStockManager::changeStockBuyPriceForStockBuy(const kvp::Decimal& price, KvCDStockBuy* buy) {
  if (!buy || price.isNaN()) return false;
  if (sameDecimal(price, stored(buy, QStringLiteral("price")))) return true;
  buy->setPrice(price);
  // A new price alters what the shares cost but not how many there are, so the cached number of
  // shares is kept, unlike after a change of quantity or kind.
  if (KvCDStock* stock = buy->stock()) recalculateValues(stock);
  guiUpdateStockBuyKeyPath(buy, QStringLiteral("price"));
  return true;
}

bool KvCStockManager::changeStockBuyQuantityForStockBuy(double quantity, KvCDStockBuy* buy) {
  if (!buy || std::isnan(quantity)) return false;
  // The stored value is read as a variant, because an unset quantity has to be told from 0:
  // entering 0 for a new buy is a change and is written.
  const QVariant old = buy->valueForKey(QStringLiteral("quantity"));
  if (!old.isNull() && old.toDouble() == quantity) return true;
  buy->setQuantity(quantity);
  if (KvCDStock* stock = buy->stock()) {
    stock->clearCachedNumberOfShares();
    recalculateValues(stock);
  }
  guiUpdateStockBuyKeyPath(buy, QStringLiteral("quantity"));
  return true;
}

// ---- Changes of price entries.

bool KvCStockManager::changeStockEntryDateForStockEntry(const QDateTime& date,
                                                        KvCDStockEntry* entry) {
  if (!entry || !date.isValid()) return false;
  KvCDStock* stock = entry->stock();
  // Keeps the rule of one entry per day by comparing with all entries of the stock, this one
  // included. With entries on the 3rd and the 4th, the second can move to the 5th, but both the
  // 3rd and the 4th are refused. An entry without a stock is compared with its own date only.
  if (stock) {
    for (const KvCDStockEntry* other : stock->stock_entries())
      if (KvHelper::helper()->sameDateDate2(other->date(), date)) return false;
  } else if (KvHelper::helper()->sameDateDate2(entry->date(), date)) {
    return false;
  }
  entry->setDate(date);
  // Moving an entry can make a different one the newest, so the latest price is chosen again. A
  // null stock is accepted here.
  setNewestStockEntryAsLatestStockRateIfInManualModeForStock(stock);
  guiUpdateStockEntryKeyPath(entry, QStringLiteral("date"));
  return true;
}

bool KvCStockManager::changeEntryAmount(const kvp::Decimal& amount, KvCDStockEntry* entry,
                                        const QString& key) {
  if (!entry) return false;
  // NaN is not refused, in contrast to the prices of stocks and buys: it matches only an unset
  // attribute and otherwise goes through decimalOrNil() into the entry. The stock's latest price
  // is then taken over again, in case this entry is the newest.
  if (sameDecimal(amount, stored(entry, key))) return true;
  entry->setStampedValueForKey(KvCDEntityObject::decimalOrNil(amount), key);
  setNewestStockEntryAsLatestStockRateIfInManualModeForStock(entry->stock());
  guiUpdateStockEntryKeyPath(entry, key);
  return true;
}

bool KvCStockManager::changeStockEntryAdjCloseAmountForStockEntry(const kvp::Decimal& amount,
                                                                  KvCDStockEntry* entry) {
  return changeEntryAmount(amount, entry, QStringLiteral("adj_close_amount"));
}

bool KvCStockManager::changeStockEntryCloseAmountForStockEntry(const kvp::Decimal& amount,
                                                               KvCDStockEntry* entry) {
  return changeEntryAmount(amount, entry, QStringLiteral("close_amount"));
}

bool KvCStockManager::changeStockEntryHighAmountForStockEntry(const kvp::Decimal& amount,
                                                              KvCDStockEntry* entry) {
  return changeEntryAmount(amount, entry, QStringLiteral("high_amount"));
}

bool KvCStockManager::changeStockEntryLowAmountForStockEntry(const kvp::Decimal& amount,
                                                             KvCDStockEntry* entry) {
  return changeEntryAmount(amount, entry, QStringLiteral("low_amount"));
}

bool KvCStockManager::changeStockEntryOpenAmountForStockEntry(const kvp::Decimal& amount,
                                                              KvCDStockEntry* entry) {
  return changeEntryAmount(amount, entry, QStringLiteral("open_amount"));
}

bool KvCStockManager::changeStockEntryVolumeForStockEntry(const kvp::Decimal& volume,
                                                          KvCDStockEntry* entry) {
  return changeEntryAmount(volume, entry, QStringLiteral("volume"));
}

// ---- Values.

void KvCStockManager::updateAmountForStockList(KvCDStockList* list) {
  // Sums the included stocks at any depth directly instead of adding up the amounts of subfolders.
  // The currencies and rounding of subfolders therefore play no part, and folders can be updated
  // in any order. A EUR folder with stocks worth 100 EUR and 50 USD, at a rate of 0.9, gets 100 +
  // 45 = 145.
  if (!list || list->currency().isEmpty()) return;
  const QString currency = list->currency();
  kvp::Decimal sum;
  for (KvCDStock* stock : allActiveStocksInStockList(list)) {
    const kvp::Decimal value = stored(stock, QStringLiteral("value_of_shares"));
    // Skipping a value of 0 before the conversion means that a stock of which nothing is held
    // needs no exchange rate and cannot spoil the sum. Unknown values are left out too, and
    // stockListHoldsStocksOfUnknownValue() reports them.
    if (value.isNaN() || value.isZero()) continue;
    kvp::Decimal converted = value;
    if (stock->currency() != currency) {
      const kvp::Decimal rate =
          m_services && m_services->hasExchangeRateManager()
              ? m_services->currentExchangeRateFromTo(stock->currency(), currency)
              : kvp::Decimal::notANumber();
      if (!rate.isNaN() && !rate.isZero()) converted = value * rate;
      if (rate.isNaN() || rate.isZero() || converted.isNaN()) {
        // One value that cannot be converted makes the sum meaningless, not smaller.
        list->setAmount(kvp::Decimal::notANumber());
        return;
      }
    }
    sum += converted;
  }
  // Rounded once, after the addition, so that rounding differences of single stocks do not add up.
  list->setAmount(
      sum.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler()));
}

void KvCStockManager::updateAllStockListAmounts() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("StockList"));
  const auto lists = context->executeFetchRequest(request);
  if (!lists) return;
  // All amounts are computed before the first one is announced, so a controller that reads several
  // folders during its call finds them all up to date.
  QList<KvCDStockList*> updated;
  for (kvp::ManagedObject* object : *lists)
    if (auto* list = dynamic_cast<KvCDStockList*>(object)) {
      updateAmountForStockList(list);
      updated.append(list);
    }
  for (KvCDStockList* list : updated) guiUpdateStockListKeyPath(list, QStringLiteral("amount"));
}

QStringList KvCStockManager::currenciesWithoutRateInStockList(KvCDStockList* list) {
  QStringList missing;
  if (!list || list->currency().isEmpty()) return missing;
  const QString currency = list->currency();
  // Applies the same tests as updateAmountForStockList(), so that the codes listed are those whose
  // missing rate leaves the folder without an amount. The two have to be changed together. Each
  // code is listed once, and the result is sorted.
  for (KvCDStock* stock : allActiveStocksInStockList(list)) {
    const kvp::Decimal value = stored(stock, QStringLiteral("value_of_shares"));
    if (value.isNaN() || value.isZero() || stock->currency() == currency ||
        missing.contains(stock->currency()))
      continue;
    const kvp::Decimal rate =
        m_services && m_services->hasExchangeRateManager()
            ? m_services->currentExchangeRateFromTo(stock->currency(), currency)
            : kvp::Decimal::notANumber();
    if (rate.isNaN() || rate.isZero()) missing.append(stock->currency());
  }
  missing.sort();
  return missing;
}

void KvCStockManager::updateStockListAmountsDownFromWithGUIUpdates(KvCDStockList* list,
                                                                   bool guiUpdates) {
  QList<KvCDStockList*> updated;
  // Climbs from the given folder through its parents. A folder excluded from the funds is still
  // updated itself but ends the walk, since the folders above do not count it: for a stock in an
  // excluded F inside G, only F is recalculated. The contains() test guards against a ring of
  // parents.
  for (KvCDStockList* folder = list; folder && !updated.contains(folder); folder = folder->list()) {
    updateAmountForStockList(folder);
    updated.append(folder);
    if (!folder->included_in_funds()) break;
  }
  if (guiUpdates)
    for (KvCDStockList* folder : updated)
      guiUpdateStockListKeyPath(folder, QStringLiteral("amount"));
}

kvp::Decimal KvCStockManager::recalculateValueOfStockShareForStock(KvCDStock* stock) {
  if (!stock) return kvp::Decimal::zero();
  // A price of 0 is what a new stock, a new symbol or a price record not yet typed carry: no
  // price at all. Valuing shares with it would show the whole purchase as a loss.
  auto known = [](const kvp::Decimal& price) { return !price.isNaN() && !price.isZero(); };
  kvp::Decimal price = stored(stock, QStringLiteral("last_stock_rate"));
  if (!known(price)) {
    // A price entered by hand for today values the holding today.
    KvCDStockEntry* newest = getFirstEntryForStockBeforeDate(
        stock, KvHelper::helper()->getFirstDayTimeOfNextDay(KvHelper::actual_Kv_date()));
    price = newest ? stored(newest, QStringLiteral("close_amount")) : kvp::Decimal::notANumber();
  }
  const kvp::Decimal shares = stock->numberOfShares();
  // Without a price the value of shares held, or being bought, is unknown (none), not 0.
  const kvp::Decimal value = known(price)                   ? shares * price
                             : stock->isHeldOrBeingBought() ? kvp::Decimal::notANumber()
                                                            : kvp::Decimal::zero();
  // An unchanged value ends here without a write, a walk through the folders or an announcement,
  // so recalculating often costs little. The folder amounts read the stored value, so it is set
  // before they are updated.
  if (!sameDecimal(value, stored(stock, QStringLiteral("value_of_shares")))) {
    stock->setValue_of_shares(value);
    updateStockListAmountsDownFromWithGUIUpdates(stock->list(), true);
    guiUpdateStockKeyPath(stock, QStringLiteral("value_of_shares"));
  }
  return value;
}

kvp::Decimal KvCStockManager::recalculateProfitLossValueForStock(KvCDStock* stock) {
  if (!stock) return kvp::Decimal::zero();
  kvp::Decimal cost;
  // Adds up the money paid in less the money taken out. Buying 10 shares at 20 and selling 4 at 30
  // gives 200 - 120 = 80, so a stored value of 150 means a profit of 70. A buy without a price is
  // left out, and one without a quantity counts as 0 shares.
  for (const KvCDStockBuy* buy : stock->buys()) {
    const QVariant quantity = buy->valueForKey(QStringLiteral("quantity"));
    const kvp::Decimal shares =
        quantity.isNull() ? kvp::Decimal() : kvp::Decimal::fromDouble(quantity.toDouble());
    const kvp::Decimal price = stored(buy, QStringLiteral("price"));
    if (price.isNaN()) continue;
    const kvp::Decimal amount = price * shares;
    cost += buy->is_sale() ? -amount : amount;
  }
  // No value known, no profit or loss known.
  const kvp::Decimal value = stored(stock, QStringLiteral("value_of_shares"));
  const kvp::Decimal result = value.isNaN() ? kvp::Decimal::notANumber() : value - cost;
  if (!sameDecimal(result, stored(stock, QStringLiteral("win_or_loss_value")))) {
    stock->setWin_or_loss_value(result);
    guiUpdateStockKeyPath(stock, QStringLiteral("win_or_loss_value"));
  }
  return result;
}

void KvCStockManager::recalculateValues(KvCDStock* stock) {
  // The order is fixed: the profit is computed from the stored value of the shares, which the
  // first call brings up to date.
  recalculateValueOfStockShareForStock(stock);
  recalculateProfitLossValueForStock(stock);
}

void KvCStockManager::setNewestStockEntryAsLatestStockRateIfInManualModeForStock(KvCDStock* stock) {
  // Any data source other than 0 supplies the latest price itself, and a price entry must not
  // overwrite it.
  if (!stock || stock->datasource() != 0) return;
  KvCDStockEntry* newest = getFirstEntryForStockBeforeDate(
      stock, KvHelper::helper()->addOneDay(KvHelper::actual_Kv_date()));
  if (!newest) return;
  stock->setLast_stock_rate(stored(newest, QStringLiteral("close_amount")));
  const kvp::Decimal volume = stored(newest, QStringLiteral("volume"));
  // The volume is stored as an integer, which has no "none", so an unknown volume becomes 0.
  stock->setLast_stock_volume(volume.isNaN() ? 0 : volume.toLongLong());
  stock->setLast_day_high_rate(stored(newest, QStringLiteral("high_amount")));
  stock->setLast_day_low_rate(stored(newest, QStringLiteral("low_amount")));
  stock->setLast_opening_rate(stored(newest, QStringLiteral("open_amount")));
  // The search bound excludes the newest entry's own date and so finds the one before it. Closing
  // prices of 20 and then 21 give a change of 1. If there is no earlier entry or one of the prices
  // is unknown, the stored change is left as it is.
  if (KvCDStockEntry* previous = getFirstEntryForStockBeforeDate(stock, newest->date())) {
    const kvp::Decimal close = stored(previous, QStringLiteral("close_amount"));
    const kvp::Decimal last = stored(stock, QStringLiteral("last_stock_rate"));
    if (!close.isNaN() && !last.isNaN()) stock->setLast_rate_change(last - close);
  }
  recalculateValues(stock);
  guiUpdateStockKeyPath(stock, QString());
}

// ---- Queries.

QList<KvCDStock*> KvCStockManager::allStocks() const {
  return fetch<KvCDStock>(managedObjectContext(), KvCDStock::EntityName, nullptr);
}

QList<KvCDStock*> KvCStockManager::allActiveStocks() const {
  // Tests the flag of the stock itself only. A stock inside an excluded folder is found here, but
  // not by allActiveStocksInStockList() called on a folder above that one.
  return fetch<KvCDStock>(managedObjectContext(), KvCDStock::EntityName,
                          kvp::Predicate::format(QStringLiteral("(included_in_funds == YES)")));
}

QList<KvCDStock*> KvCStockManager::allActiveStocksInStockList(KvCDStockList* list) const {
  QList<KvCDStock*> result;
  QSet<const KvCDStockList*> visited;
  appendActiveStocks(list, &result, &visited);
  return result;
}

bool KvCStockManager::stockListHoldsStocksOfUnknownValue(KvCDStockList* list) const {
  // A folder's amount passes over stocks of unknown value, so by itself it looks complete. This
  // tells whether a holding is missing from it.
  for (KvCDStock* stock : allActiveStocksInStockList(list))
    if (stock->isHeldOrBeingBought() && stored(stock, QStringLiteral("value_of_shares")).isNaN())
      return true;
  return false;
}

QList<KvCDStockEntry*> KvCStockManager::getEntriesOfStockFromTo(KvCDStock* stock,
                                                                const QDateTime& start,
                                                                const QDateTime& end) const {
  if (!stock || !start.isValid() || !end.isValid()) return {};
  // Both bounds are exclusive: an entry dated exactly at the start or the end is not returned. The
  // result runs from the oldest to the newest.
  return fetch<KvCDStockEntry>(
      stock->managedObjectContext(), KvCDStockEntry::EntityName,
      kvp::Predicate::format(QStringLiteral("(stock == %@ AND date > %@ AND date < %@)"), stock,
                             start, end),
      {kvp::SortDescriptor(QStringLiteral("date"), true)});
}

KvCDStockEntry* KvCStockManager::getFirstEntryForStockBeforeDate(KvCDStock* stock,
                                                                 const QDateTime& date) const {
  if (!stock || !date.isValid()) return nullptr;
  // Sorting by date in descending order with a limit of 1 gives the newest entry before the date.
  // Because the comparison is strict, passing an entry's own date gives its predecessor.
  const QList<KvCDStockEntry*> found = fetch<KvCDStockEntry>(
      stock->managedObjectContext(), KvCDStockEntry::EntityName,
      kvp::Predicate::format(QStringLiteral("(stock == %@ AND date < %@)"), stock, date),
      {kvp::SortDescriptor(QStringLiteral("date"), false)}, 1);
  return found.isEmpty() ? nullptr : found.first();
}

QString KvCStockManager::currencyCodeForStockExtension(const QString& extension) {
  // Built on the first call and then kept. The rows are grouped by currency for easy editing and
  // turned round into a map from extension to currency for the lookup.
  static const QHash<QString, QString> table = [] {
    const struct {
      const char* currency;
      const char* extensions;
    } rows[] = {
        {"USD", ",OB,PK"}, {"ARS", "BA"},
        {"AUD", "AX"},     {"BRL", "SA"},
        {"CAD", "TO,V"},   {"CNY", "SS,SZ"},
        {"DKK", "CO"},     {"EUR", "VI,PA,BE,DU,F,HM,HA,MU,SG,DE,IR,MI,AS,LS,BC,BI,MF,MC,MA,BR"},
        {"HKD", "HK"},     {"INR", "BO,NS"},
        {"IDR", "JK"},     {"ILS", "TA"},
        {"KRW", "KS,KQ"},  {"MXN", "MX"},
        {"NZD", "NZ"},     {"NOK", "OL"},
        {"SGD", "SI"},     {"SEK", "ST"},
        {"CHF", "SW,VX"},  {"TWD", "TWO,TW"},
        {"THB", "BK"},     {"GBP", "L"},
    };
    QHash<QString, QString> result;
    // split() keeps empty parts, so the leading comma in the USD row creates an entry for the
    // empty extension. That entry gives symbols without a dot their currency, and removing the
    // comma would leave them without one.
    for (const auto& row : rows)
      for (const QString& ext : QString::fromLatin1(row.extensions).split(u','))
        result.insert(ext, QString::fromLatin1(row.currency));
    return result;
  }();
  // The lookup is made in upper case, so extensions in the table must be written that way. An
  // unknown extension gives an empty string, which the caller takes as "keep the currency".
  return table.value(extension.toUpper());
}
