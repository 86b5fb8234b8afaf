/*
 * Decides which entries the transaction list shows and when it must be rebuilt. Accounts, search
 * text and period are the filters; they are turned into predicates, fetched from the store and
 * merged in filteredEntries(). Changes mostly just set needsUpdate_ and tell the view, and
 * headerObjects() rebuilds when it is next asked. The transactions manager reports added, deleted
 * and changed entries through the callbacks at the end, which ignore most changes outside the
 * listed accounts. Search text is kept in the user defaults, and the sort settings are restored
 * from there.
 */
#include "KvTransactionListCtrl.h"

#include <QtCore/QDebug>

#include <algorithm>

#include "Decimal.h"
#include "FetchRequest.h"
#include "KvCAccountsManager.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCCategoryManager.h"
#include "KvCContactManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvTransactionListGUIProtocol.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "Predicate.h"
#include "UserDefaults.h"

namespace {

using kvp::Predicate;
using kvp::PredicatePtr;

// The text terms of a search, each a contains[cd] test with the text as its argument.
const char* const kSearchTermsStart =
    "(title contains[cd] %@) OR (comment contains[cd] %@) OR (tags contains[cd] %@) OR "
    "(check_number contains[cd] %@)";
// Free transfer text counts only while the entry is linked to neither another entry nor a contact.
// The term holds one placeholder, so whoever appends it must add one argument at the matching
// position.
const char* const kFreeTransferTextTerm =
    "(transfer_entry == nil AND transfer_contact == nil AND transfer_text contains[cd] %@)";

// Gives null after logging when the format can't be parsed; txListFetch() turns such a null into
// "no result".
PredicatePtr txListParse(const QString& format, const QVariantList& arguments) {
  kvp::StoreError error;
  PredicatePtr predicate = Predicate::withFormat(format, arguments, &error);
  if (!predicate)
    qWarning().noquote() << QStringLiteral("predicateError: %1").arg(error.description());
  return predicate;
}

QVariant txListDecimal(const kvp::Decimal& value) { return QVariant::fromValue(value); }

// An absent result means no context, no predicate or a failed fetch; an empty list means that the
// fetch worked and found nothing. Callers rely on the difference.
std::optional<QList<kvp::ManagedObject*>> txListFetch(kvp::ManagedObjectContext* context,
                                                      const QString& entity,
                                                      const PredicatePtr& predicate) {
  if (!context || !predicate) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(predicate);
  kvp::StoreError error;
  auto result = context->executeFetchRequest(request, &error);
  if (!error.isNull() || !result)
    qWarning().noquote() << QStringLiteral("fetchError: %1").arg(error.description());
  return result;
}

}  // namespace

// The strings of the settings below are the names under which values are stored. Changing one
// leaves the user's saved value behind under the old name.
QString KvTransactionListCtrl::sortModeKey() { return QStringLiteral("sortModeTransactionList"); }
QString KvTransactionListCtrl::sortAscendingKey() {
  return QStringLiteral("sortTransactionListAscending");
}
QString KvTransactionListCtrl::searchStringKey() {
  return QStringLiteral("searchStringTransactionList");
}
QString KvTransactionListCtrl::reconcilingAvailabilityKey() {
  return QStringLiteral("ReconcilingAvailabilityKey");
}
QString KvTransactionListCtrl::reconcilingAvailabilityChangedNotification() {
  return QStringLiteral("ReconcilingAvailabilityChanged");
}
QString KvTransactionListCtrl::cellShownImageKey() {
  return QStringLiteral("TransactionListCellShownImageKey");
}
QString KvTransactionListCtrl::cellImageSizeKey() {
  return QStringLiteral("TransactionListCellImageSizeKey");
}
QString KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey() {
  return QStringLiteral("ShowColorFlagsAsBackgroundColor");
}

QString KvTransactionListCtrl::cellUpperTextKey() {
  return QStringLiteral("TransactionListCellUpperTextKey");
}
QString KvTransactionListCtrl::cellDisplayChangedNotification() {
  return QStringLiteral("TransactionListCellDisplayChanged");
}

KvTransactionListCtrl::KvTransactionListCtrl(KvCTransactionsManager* manager) : manager_(manager) {
  // Settings are restored only when a database manager can be reached. The members are set
  // directly, not through the setters, so nothing is saved back or announced while the object is
  // being built.
  if (openDatabaseManager()) {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    const long long mode = defaults.integerForKey(sortModeKey());
    // A stored number outside 0 to 7 falls back to 0, sorting by date.
    sortMode_ = mode >= 0 && mode <= 7 ? int(mode) : 0;
    // Mode 6 sorts by reconcile state and is dropped when reconciling is switched off.
    if (sortMode_ == 6 && !reconcilingAvailable()) sortMode_ = 0;
    // A missing value would read as false; the check keeps the member's initial direction when
    // nothing was ever saved.
    if (defaults.objectForKey(sortAscendingKey()).isValid())
      sortAscending_ = defaults.boolForKey(sortAscendingKey());
    const QString saved = defaults.stringForKey(searchStringKey());
    // An empty saved text leaves the string null, the only form in which "no search" is kept.
    if (!saved.isEmpty()) searchString_ = saved;
  }
  if (manager_) manager_->addTransactionsGuiController(this);
  // The group symbols carry theme colours.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvTransactionListCtrl::~KvTransactionListCtrl() = default;

void KvTransactionListCtrl::colorThemeDidChange() {
  // Without its manager the database may be gone: no entry is read before the next request.
  if (!manager_) {
    needsUpdate_ = true;
    return;
  }
  // Rebuilt at once although no entry has changed: the existing header objects still hold symbols
  // in the old colours.
  updateHeaderObjectsArray();
  if (guiCtrl_) guiCtrl_->updateTransactionListVisualization();
}

bool KvTransactionListCtrl::reconcilingAvailable() {
  return kvp::UserDefaults::standardUserDefaults().boolForKey(reconcilingAvailabilityKey());
}

KvCOpenDatabaseManager* KvTransactionListCtrl::openDatabaseManager() const {
  if (!manager_ || !manager_->accountsManager()) return nullptr;
  return manager_->accountsManager()->openDatabaseManager();
}

// Null while the database isn't available; fetches then return no result instead of touching the
// store.
kvp::ManagedObjectContext* KvTransactionListCtrl::context() const {
  KvCOpenDatabaseManager* db = openDatabaseManager();
  return db && db->isManagedObjectContextAvailable() ? db->managedObjectContext() : nullptr;
}

bool KvTransactionListCtrl::isListed(const KvCDAccount* account) const {
  // The cast is needed only because the list holds non-const pointers; contains() compares
  // addresses and changes nothing.
  return account && accounts_.contains(const_cast<KvCDAccount*>(account));
}

// ---- Wiring -------------------------------------------------------------------------------------

void KvTransactionListCtrl::setTransactionListGUICtrl(KvTransactionListGUIProtocol* controller) {
  // Setting the same view again must not build the function bar a second time. Setting null
  // deregisters this controller from the manager, which ends the change callbacks.
  if (controller == guiCtrl_) return;
  guiCtrl_ = controller;
  if (guiCtrl_) {
    buildFunctionBar();
  } else if (manager_) {
    manager_->removeTransactionsGuiController(this);
  }
}

void KvTransactionListCtrl::setTransaction_manager(KvCTransactionsManager* manager) {
  if (manager == manager_) return;
  // Leaves the old manager before joining the new one, so that callbacks come from one manager
  // only.
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addTransactionsGuiController(this);
}

// ---- Accounts -----------------------------------------------------------------------------------

void KvTransactionListCtrl::setAccounts(const std::optional<QList<KvCDAccount*>>& accounts) {
  accounts_.clear();
  // Emptied right away, so that no header of the former accounts remains before the rebuild.
  // Without a list of accounts the empty result is already right and needsUpdate_ isn't set.
  headerObjects_.clear();
  if (accounts) {
    // Nulls and repeats are dropped and the first occurrence keeps its place: A, B, A, null
    // becomes A, B.
    for (KvCDAccount* account : *accounts)
      if (account && !accounts_.contains(account)) accounts_.append(account);
    needsUpdate_ = true;
  }
  updateFunctionBar();
}

void KvTransactionListCtrl::addAccount(KvCDAccount* account) {
  if (account && !accounts_.contains(account)) {
    accounts_.append(account);
    needsUpdate_ = true;
  }
  updateFunctionBar();
}

void KvTransactionListCtrl::removeAccount(KvCDAccount* account) {
  // One removal is enough, because the list never holds an account twice. An account that isn't
  // listed leaves the current result valid.
  if (accounts_.removeOne(account)) needsUpdate_ = true;
  updateFunctionBar();
}

std::optional<QList<KvCDAccount*>> KvTransactionListCtrl::accounts() const {
  // An empty selection is reported as absent, the same form that setAccounts() takes for "none".
  if (accounts_.isEmpty()) return std::nullopt;
  return accounts_;
}

// ---- Filters ------------------------------------------------------------------------------------

void KvTransactionListCtrl::setSearchString(const QString& text) {
  // A stored nil never equals anything, so clearing an empty search is still saved.
  if (!searchString_.isNull() && text == searchString_) return;
  // Remembered before the assignment, because the last test needs the former state.
  const bool wasNil = searchString_.isNull();
  // An empty text is stored as null, since useDayBalancesAsHeaderObjects() tests for null. Going
  // from "rent" to "" removes the saved key and rebuilds the list.
  searchString_ = text.isEmpty() ? QString() : text;
  if (openDatabaseManager()) {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    if (searchString_.isNull())
      defaults.removeObjectForKey(searchStringKey());
    else
      defaults.setObjectForKey(searchString_, searchStringKey());
  }
  // No search before and none now: the shown entries are the same, so the costly rebuild is
  // skipped.
  if (wasNil && text.isEmpty()) return;
  updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::setSearchStartDate(const QDateTime& date) {
  // An invalid stored date never counts as equal, so passing an invalid date while none is set
  // still rebuilds the list. The end date works the same way.
  if (startDate_.isValid() && date == startDate_) return;
  startDate_ = date;
  updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::setSearchEndDate(const QDateTime& date) {
  if (endDate_.isValid() && date == endDate_) return;
  endDate_ = date;
  updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::timePeriodChangedToMinDateMaxDate(const QDateTime& minDate,
                                                              const QDateTime& maxDate) {
  // Both ends are set before a single rebuild; calling the two setters in turn would rebuild in
  // between with one new and one old end.
  bool changed = false;
  if (!(startDate_.isValid() && minDate == startDate_)) {
    startDate_ = minDate;
    changed = true;
  }
  if (!(endDate_.isValid() && maxDate == endDate_)) {
    endDate_ = maxDate;
    changed = true;
  }
  if (changed) updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::selectNearestEntryToToday() {
  if (guiCtrl_) guiCtrl_->selectNearestEntryToToday();
}

// ---- Results ------------------------------------------------------------------------------------

const QList<KvTransactionListCtrl::HeaderObject>& KvTransactionListCtrl::headerObjects() {
  // Several changes in a row cost one rebuild, done here on demand. The reference is to the member
  // itself, so the next rebuild changes what the caller sees.
  if (needsUpdate_) updateHeaderObjectsArray();
  return headerObjects_;
}

qsizetype KvTransactionListCtrl::numOfHeaderObjects() { return headerObjects().size(); }

std::optional<KvTransactionListCtrl::HeaderObject> KvTransactionListCtrl::headerObjectWithIndex(
    qsizetype index) {
  // May trigger the rebuild, so the index is checked against the fresh list and not the one the
  // caller last saw.
  const auto& headers = headerObjects();
  if (index < 0 || index >= headers.size()) return std::nullopt;
  return headers.at(index);
}

bool KvTransactionListCtrl::useDayBalancesAsHeaderObjects() const {
  // Day balances serve as headers only when sorting by date with no search and no period; any one
  // filter rules them out.
  return sortMode_ == 0 && searchString_.isNull() && !startDate_.isValid() && !endDate_.isValid();
}

void KvTransactionListCtrl::updateInternalDataAndNotifyGUIs() {
  // The flag must be set first: the view may ask for headerObjects() during the call and would
  // otherwise get the old list.
  needsUpdate_ = true;
  if (guiCtrl_) guiCtrl_->updateTransactionListVisualization();
}

PredicatePtr KvTransactionListCtrl::searchStringPredicate() const {
  if (searchString_.isEmpty()) return nullptr;
  const QString& s = searchString_;
  // Absent means that the manager couldn't be asked, and the clause is left out. An empty list
  // still adds its clause.
  std::optional<QList<KvCDContact*>> contacts;
  std::optional<QList<KvCDCategory*>> categories;
  if (KvCOpenDatabaseManager* db = openDatabaseManager()) {
    if (KvCContactManagerInterface* contactManager = db->contactManager())
      contacts = contactManager->searchDatabaseContacts(s);
    if (auto* categoryManager = dynamic_cast<KvCCategoryManager*>(db->categoryManager()))
      categories = categoryManager->searchDatabaseCategories(s);
  }
  QString format = QString::fromLatin1(kSearchTermsStart);
  // One argument for each of the four placeholders in the start of the format. From here on, each
  // piece added to the format needs its arguments appended in the same order.
  QVariantList arguments{s, s, s, s};
  if (categories && contacts) {
    format += QStringLiteral(
                  " OR %1 OR (category IN %@) OR (transfer_entry == nil AND "
                  "(transfer_contact IN %@))")
                  .arg(QString::fromLatin1(kFreeTransferTextTerm));
    // Text, categories, contacts: the order of the placeholders in the joined format, which now
    // takes seven arguments.
    arguments << s << Predicate::argument(*categories) << Predicate::argument(*contacts);
  } else if (contacts) {
    format += QStringLiteral(" OR %1 OR (transfer_entry == nil AND (transfer_contact IN %@))")
                  .arg(QString::fromLatin1(kFreeTransferTextTerm));
    arguments << s << Predicate::argument(*contacts);
  } else if (categories) {
    format += QStringLiteral(" OR (category IN %@) OR %1")
                  .arg(QString::fromLatin1(kFreeTransferTextTerm));
    // Here the category clause stands before the free text term, so the categories come before the
    // text.
    arguments << Predicate::argument(*categories) << s;
  } else {
    format += QStringLiteral(" OR %1").arg(QString::fromLatin1(kFreeTransferTextTerm));
    arguments << s;
  }
  return txListParse(format, arguments);
}

PredicatePtr KvTransactionListCtrl::searchAmountPredicate() const {
  if (searchString_.isEmpty()) return nullptr;
  const std::optional<kvp::Decimal> read =
      KvCNumberFormatter::standardNumberFormatter()->numberFromString(searchString_);
  // Text that isn't a number gives no amount condition, and the search goes by text alone.
  if (!read || read->isNaN()) return nullptr;
  const kvp::Decimal n = *read;
  const kvp::Decimal one = kvp::Decimal::one();
  // A positive number matches both signs with a margin of less than 1: 50 finds amounts between 49
  // and 51 and between -51 and -49, the limits excluded. Zero or a negative number searches around
  // itself only, so -50 finds just -51 to -49.
  if (n > kvp::Decimal::zero()) {
    return txListParse(
        QStringLiteral("(amount > %@ AND amount < %@) OR (amount > %@ AND amount < %@)"),
        {txListDecimal(n - one), txListDecimal(n + one), txListDecimal(n.negated() - one),
         txListDecimal(n.negated() + one)});
  }
  return txListParse(QStringLiteral("amount > %@ AND amount < %@"),
                     {txListDecimal(n - one), txListDecimal(n + one)});
}

PredicatePtr KvTransactionListCtrl::timePeriodPredicate() const {
  KvHelper* helper = KvHelper::helper();
  // The dates are widened to day limits first, so the times of day in the chosen dates play no
  // part. Either end may be missing and then leaves that side open.
  const QDateTime s = startDate_.isValid() ? helper->getFirstDayTimeOfDay(startDate_) : QDateTime();
  const QDateTime e = endDate_.isValid() ? helper->getLastDayTimeOfDay(endDate_) : QDateTime();
  if (s.isValid() && e.isValid()) {
    // A start that isn't before the end gives null, just as having no period does; callers then
    // add no period condition.
    if (!(s < e)) return nullptr;
    return txListParse(QStringLiteral("day_balance.date >= %@ AND day_balance.date < %@"), {s, e});
  }
  if (s.isValid()) return txListParse(QStringLiteral("day_balance.date >= %@"), {s});
  if (e.isValid()) return txListParse(QStringLiteral("day_balance.date < %@"), {e});
  return nullptr;
}

QList<KvCDEntry*> KvTransactionListCtrl::entriesMatchingTransferAccountSearchString() const {
  if (searchString_.isEmpty()) return {};
  const QString& s = searchString_;
  // Works in two steps: first the accounts whose details contain the text, then the listed
  // transfers whose other side lies in one of them. Searching "savings" thus finds a transfer in a
  // listed account whose counterpart belongs to an account with that title.
  const auto found = txListFetch(
      context(), QStringLiteral("Account"),
      txListParse(QStringLiteral("(title contains[cd] %@) OR (bank_id contains[cd] %@) OR "
                                 "(bank_name contains[cd] %@) OR (bic contains[cd] %@) OR "
                                 "(account_id contains[cd] %@) OR (iban contains[cd] %@)"),
                  {s, s, s, s, s, s}));
  // Without a matching account no transfer can match, which spares the second fetch.
  if (!found || found->isEmpty()) return {};
  QSet<const kvp::ManagedObject*> matchingAccounts;
  for (const kvp::ManagedObject* account : *found) matchingAccounts.insert(account);
  // The transfers obey the period like every other entry of the list.
  QList<PredicatePtr> parts{
      txListParse(QStringLiteral("day_balance.account IN %@ AND transfer_entry != nil"),
                  {Predicate::argument(accounts_)})};
  if (PredicatePtr period = timePeriodPredicate()) parts << period;
  const auto transfers =
      txListFetch(context(), QStringLiteral("Entry"),
                  parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts));
  if (!transfers) return {};
  QList<KvCDEntry*> matches;
  for (kvp::ManagedObject* object : *transfers) {
    auto* entry = dynamic_cast<KvCDEntry*>(object);
    if (!entry || !entry->transfer_entry()) continue;
    // The test is on the account of the counterpart entry, not on the account the entry itself is
    // listed under.
    if (matchingAccounts.contains(entry->transfer_entry()->account())) matches.append(entry);
  }
  // Object-ID order, as the list's own entries: the store answers in no particular order.
  std::sort(matches.begin(), matches.end(),
            [](const KvCDEntry* a, const KvCDEntry* b) { return a->objectID() < b->objectID(); });
  return matches;
}

std::optional<QList<KvCDEntry*>> KvTransactionListCtrl::filteredEntries() const {
  // The parts are joined with AND: listed account, then period if set, then the search if there is
  // one.
  QList<PredicatePtr> parts{
      txListParse(QStringLiteral("day_balance.account IN %@"), {Predicate::argument(accounts_)})};
  if (PredicatePtr period = timePeriodPredicate()) parts << period;
  const PredicatePtr text = searchStringPredicate();
  const PredicatePtr amount = searchAmountPredicate();
  // Text and amount are alternatives within the search. Typing 50 finds an entry with "50" in its
  // title whatever its amount, and also one of 50.20 without that text.
  if (text && amount)
    parts << Predicate::orPredicate({text, amount});
  else if (text || amount)
    parts << (text ? text : amount);
  const auto fetched =
      txListFetch(context(), QStringLiteral("Entry"),
                  parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts));
  // A failed fetch stays distinct from an empty list.
  if (!fetched) return std::nullopt;
  QList<KvCDEntry*> result;
  result.reserve(fetched->size());
  for (kvp::ManagedObject* object : *fetched)
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) result.append(entry);
  // The store answers in no particular order; object-ID order keeps the list steady between
  // rebuilds, and every later sort is stable.
  std::sort(result.begin(), result.end(),
            [](const KvCDEntry* a, const KvCDEntry* b) { return a->objectID() < b->objectID(); });
  const QList<KvCDEntry*> matches = entriesMatchingTransferAccountSearchString();
  if (!matches.isEmpty()) {
    // A transfer may already have matched by its own title or amount; the set keeps it from being
    // listed twice. Additional matches follow after the sorted entries.
    QSet<KvCDEntry*> present(result.cbegin(), result.cend());
    for (KvCDEntry* match : matches)
      if (!present.contains(match)) {
        present.insert(match);
        result.append(match);
      }
  }
  return result;
}

// ---- Change callbacks ---------------------------------------------------------------------------

bool KvTransactionListCtrl::isKeyPathRelevantForSortMode(const QString& keyPath, int mode) {
  // The mode numbers are those of the sort keys in KvTransactionListColumn. A new date matters in
  // all modes. An empty key path names no single attribute and counts as relevant for modes 3 to
  // 7.
  if (keyPath == QLatin1String("date")) return true;
  if (keyPath.isEmpty()) return mode >= 3 && mode <= 7;
  switch (mode) {
    case 1:
      return keyPath == QLatin1String("flag");
    case 2:
      return keyPath == QLatin1String("category");
    case 3:
      return keyPath == QLatin1String("amount");
    case 4:
      // Sorting by contact depends on three attributes, so a change to any one of them can move
      // the row.
      return keyPath == QLatin1String("transfer_text") ||
             keyPath == QLatin1String("transfer_contact") ||
             keyPath == QLatin1String("transfer_entry");
    case 5:
      return keyPath == QLatin1String("title");
    case 6:
      return keyPath == QLatin1String("reconcile_state");
    case 7:
      return keyPath == QLatin1String("check_number");
    default:
      return false;
  }
}

void KvTransactionListCtrl::entryAdded(KvCDEntry* entry) {
  // An entry without a day balance has no account to compare here and is ignored.
  if (entry && entry->day_balance() && isListed(entry->day_balance()->account()))
    updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::entriesAdded(const QList<KvCDEntry*>& entries) {
  for (KvCDEntry* entry : entries)
    if (entry && entry->day_balance() && isListed(entry->day_balance()->account())) {
      // One listed entry is enough: the rebuild fetches the whole list, so going on would only
      // repeat it.
      updateInternalDataAndNotifyGUIs();
      return;
    }
}

void KvTransactionListCtrl::entriesDeleted(const QList<KvCDAccount*>& accounts) {
  // An empty list doesn't say which accounts are affected, so the list is rebuilt to be sure.
  if (accounts.isEmpty() ||
      std::any_of(accounts.cbegin(), accounts.cend(), [this](auto* a) { return isListed(a); }))
    updateInternalDataAndNotifyGUIs();
}

void KvTransactionListCtrl::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                 const QString& keyPath) {
  const bool listed = std::any_of(entries.cbegin(), entries.cend(), [this](KvCDBasisEntry* entry) {
    return entry && isListed(entry->account());
  });
  if (!listed) return;
  if (keyPath == QLatin1String("date") && guiCtrl_) {
    // The view may react to new dates by changing the period, which goes through the setters and
    // rebuilds. Copies taken before the call show whether that happened.
    const QDateTime start = startDate_;
    const QDateTime end = endDate_;
    guiCtrl_->listedEntriesGotNewDates(entries);
    // A new period has rebuilt the list already.
    if (start != startDate_ || end != endDate_) return;
  }
  // Sorted by amount, a changed amount can move rows and needs a rebuild; in the other modes the
  // view is merely told about it.
  if (isKeyPathRelevantForSortMode(keyPath, sortMode_)) {
    updateInternalDataAndNotifyGUIs();
  } else if (keyPath == QLatin1String("amount") && guiCtrl_) {
    // The rows stay where they are; a wider amount may need a wider column.
    guiCtrl_->shownAmountsChanged();
  }
}

void KvTransactionListCtrl::updateTransactionList() { updateInternalDataAndNotifyGUIs(); }

// Deliberately without effect on the list; re-sorted days are handled in the next method.
void KvTransactionListCtrl::updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& /*days*/) {}

void KvTransactionListCtrl::updateSortOfEntriesForDayBalancesInSet(
    const QSet<KvCDDayBalance*>& dayBalances) {
  for (KvCDDayBalance* day : dayBalances)
    if (day && isListed(day->account())) {
      updateInternalDataAndNotifyGUIs();
      return;
    }
}

void KvTransactionListCtrl::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  // Compared first, so that a manager already replaced can't clear the current one. With null
  // here, openDatabaseManager() and context() give null as well.
  if (manager == manager_) manager_ = nullptr;
}

void KvTransactionListCtrl::splitAdded(KvCDSplitEntry* split) {
  KvCDEntry* entry = split ? split->entry() : nullptr;
  // Splits don't change which entries are listed, so the view is told directly and nothing is
  // rebuilt.
  if (guiCtrl_ && entry && entry->day_balance() && isListed(entry->day_balance()->account()))
    guiCtrl_->splitAdded(split);
}

void KvTransactionListCtrl::splitsAdded(const QList<KvCDSplitEntry*>& splits) {
  // The whole batch goes to the view as it came, without sorting out splits by account.
  if (guiCtrl_) guiCtrl_->splitsAdded(splits);
}
