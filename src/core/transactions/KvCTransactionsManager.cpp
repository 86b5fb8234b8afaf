// Lifecycle, dispatch, batch mode and the day-balance primitives of the transactions manager.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCLedgerValues.h"
#include "KvCTransactionsGuiProtocol.h"
#include "KvCDayBalanceIndex.h"
#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManagerInterface.h"
#include "KvHelper.h"

#include "Localization.h"
#include "ManagedObjectContext.h"
#include "CalendarStore.h"
#include "UndoManager.h"

#include <QtCore/QTimer>

#include <QtCore/QDebug>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

using V = KvCLedgerValues;

// The alive token points back at this manager; the destructor resets it first, so a weak reference
// taken from it tells whether the manager still exists.
KvCTransactionsManager::KvCTransactionsManager(KvCAccountsManager* accounts,
                                               const MediaObjectsManagerMaker& maker)
    : m_accounts(accounts),
      m_smallAmount(1, -5, false),
      m_alive(std::make_shared<KvCTransactionsManager*>(this)) {
  // The maker gets this manager while its constructor is still running; the members are
  // initialised by then, the media manager itself is not. If no maker is given, or it returns
  // nothing, the plain interface object takes the place, so m_mediaObjectsManager can be
  // dereferenced without a null check until the destructor resets it.
  if (maker) m_mediaObjectsManager = maker(this);
  if (!m_mediaObjectsManager)
    m_mediaObjectsManager = std::make_unique<KvCMediaObjectsManagerInterface>();
}

KvCTransactionsManager::~KvCTransactionsManager() {
  // The order matters: the token expires before anything else is torn down, the timer goes before
  // the event store is saved directly, and the controllers are told while the media manager still
  // exists.
  m_alive.reset();
  m_eventStoreSaveTimer.reset();
  saveEventStore(nullptr);
  // The checkpoint handler captures this, so a connection left by an open batch must be cut before
  // the manager is gone.
  QObject::disconnect(m_undoCheckpoint);
  m_controllers.forEach(
      [this](KvCTransactionsGuiProtocol* c) { c->transactionsManagerWillDeallocate(this); });
  m_controllers.clear();
  m_mediaObjectsManager.reset();
}

bool KvCTransactionsManager::mediaObjectsGarbageCollectorSlice() {
  return m_mediaObjectsManager->runMediaFilesGarbageCollector();
}

void KvCTransactionsManager::clearMediaFilesGarbageCollectorCache() {
  m_mediaObjectsManager->clearMediaFilesGarbageCollectorCache();
}

// Entries and splits share KvCDBasisEntry, so the typed variants for both forward here, and those
// for deletion to the counterpart below. False means that an argument was null and nothing
// changed.
bool KvCTransactionsManager::addMediaObjectForBasisEntry(KvCDMediaObject* mediaObject,
                                                         KvCDBasisEntry* object) {
  if (!mediaObject || !object) return false;
  object->addMedia_objectsObject(mediaObject);
  notifyOrRecord({object}, QStringLiteral("media_objects"), false);
  return true;
}

bool KvCTransactionsManager::deleteMediaObjectForBasisEntry(KvCDMediaObject* mediaObject,
                                                            KvCDBasisEntry* object) {
  if (!mediaObject || !object) return false;
  object->removeMedia_objectsObject(mediaObject);
  notifyOrRecord({object}, QStringLiteral("media_objects"), false);
  return true;
}

bool KvCTransactionsManager::addMediaObjectForTransaction(KvCDMediaObject* mediaObject,
                                                          KvCDEntry* entry) {
  return addMediaObjectForBasisEntry(mediaObject, entry);
}

bool KvCTransactionsManager::addMediaObjectForSplit(KvCDMediaObject* mediaObject,
                                                    KvCDSplitEntry* split) {
  return addMediaObjectForBasisEntry(mediaObject, split);
}

bool KvCTransactionsManager::deleteMediaObjectForTransaction(KvCDMediaObject* mediaObject,
                                                             KvCDEntry* entry) {
  return deleteMediaObjectForBasisEntry(mediaObject, entry);
}

bool KvCTransactionsManager::deleteMediaObjectForSplit(KvCDMediaObject* mediaObject,
                                                       KvCDSplitEntry* split) {
  return deleteMediaObjectForBasisEntry(mediaObject, split);
}

// From here on the manager runs detached: managedObjectContext() gives null, services() falls back
// to the empty services, and balance changes meant for the accounts manager are dropped.
// m_accounts is not owned and must not be used after this call.
void KvCTransactionsManager::accountsManagerWillDeallocate() { m_accounts = nullptr; }

kvp::ManagedObjectContext* KvCTransactionsManager::managedObjectContext() const {
  return m_accounts ? m_accounts->managedObjectContext() : nullptr;
}

// Does not return null: without an accounts manager, or without services in it, m_noServices
// answers. Callers therefore chain calls on the result directly.
KvCLedgerServicesInterface* KvCTransactionsManager::services() const {
  return m_accounts && m_accounts->services() ? m_accounts->services() : &m_noServices;
}

void KvCTransactionsManager::cleanUpReports() { services()->cleanUpManagedReports(); }

void KvCTransactionsManager::updateBudgetsForAccounts(const QList<KvCDAccount*>& accounts) {
  if (!accounts.isEmpty()) services()->updateBudgetsWithRelationsToAccounts(accounts);
}

// Passes the difference on at once, even inside a batch, whereas updateBalanceDiffForAccount()
// collects it there. NaN and zero are filtered out, so the accounts manager is not bothered with a
// change that has no effect.
void KvCTransactionsManager::applyToAccount(const kvp::Decimal& difference, KvCDAccount* account) {
  if (m_accounts && account && !difference.isNaN() && !difference.isZero())
    m_accounts->updateAccountBalanceWithDifferenceForAccount(difference, account);
}

// ---- Registration and dispatch.

bool KvCTransactionsManager::addTransactionsGuiController(KvCTransactionsGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCTransactionsManager::removeTransactionsGuiController(
    KvCTransactionsGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCTransactionsManager::guiUpdateTransactionAdded(KvCDEntry* entry) {
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) { c->entryAdded(entry); });
}

void KvCTransactionsManager::guiUpdateTransactionsAdded(const QList<KvCDEntry*>& entries) {
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) { c->entriesAdded(entries); });
}

void KvCTransactionsManager::guiUpdateTransactionsDeleted(const QList<KvCDAccount*>& accounts) {
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) { c->entriesDeleted(accounts); });
}

void KvCTransactionsManager::guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                          const QString& keyPath) {
  // The copy keeps the list stable for the whole round: a controller that makes the caller's list
  // change while it is being notified does not alter what the next controller receives.
  const QList<KvCDBasisEntry*> kept = entries;
  m_controllers.forEach(
      [&](KvCTransactionsGuiProtocol* c) { c->updateEntriesKeyPath(kept, keyPath); });
}

void KvCTransactionsManager::guiUpdateTransactionList() {
  m_controllers.forEach([](KvCTransactionsGuiProtocol* c) { c->updateTransactionList(); });
}

void KvCTransactionsManager::guiUpdateSplitAdded(KvCDSplitEntry* split) {
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) { c->splitAdded(split); });
}

void KvCTransactionsManager::guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& splits) {
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) { c->splitsAdded(splits); });
}

void KvCTransactionsManager::guiUpdateSplitsDeletedForEntries(const QList<KvCDEntry*>& entries) {
  m_controllers.forEach(
      [&](KvCTransactionsGuiProtocol* c) { c->splitsDeletedFromEntries(entries); });
}

void KvCTransactionsManager::guiUpdateForSortOfDayBalance(KvCDDayBalance* dayBalance) {
  if (dayBalance) guiUpdateForDayBalancesInSet({dayBalance});
}

// Asks the controllers to sort the entries of these days again, and does so immediately. Changed
// balances take the other route: they gather in m_dayBalancesToUpdateInGui until
// guiUpdateForOutstandingDayBalances() sends them.
void KvCTransactionsManager::guiUpdateForDayBalancesInSet(
    const QSet<KvCDDayBalance*>& dayBalances) {
  if (dayBalances.isEmpty()) return;
  m_controllers.forEach([&](KvCTransactionsGuiProtocol* c) {
    c->updateSortOfEntriesForDayBalancesInSet(dayBalances);
  });
}

void KvCTransactionsManager::guiUpdateForOutstandingDayBalances() {
  // The member is emptied before the controllers run, so days that change during the callbacks
  // land in a fresh set and wait for the next call instead of modifying the set being delivered.
  const QSet<KvCDDayBalance*> waiting = std::exchange(m_dayBalancesToUpdateInGui, {});
  if (waiting.isEmpty()) return;
  m_controllers.forEach(
      [&](KvCTransactionsGuiProtocol* c) { c->updateAllDayBalancesInSet(waiting); });
}

// ---- Batch mode.

void KvCTransactionsManager::beginBatchImport() {
  // Batches nest: each begin needs its own end, and the index, the undo group and the checkpoint
  // connection are set up once and serve the inner batches too.
  if (!m_dayIndex) m_dayIndex = std::make_unique<KvCDayBalanceIndex>();
  kvp::ManagedObjectContext* context = managedObjectContext();
  kvp::UndoManager* undo = context ? context->undoManager() : nullptr;
  // A group boundary inside the batch (a caller's group closing, a pending-change processing
  // outside any group) would let an undo stop where the collected balance differences are not
  // stored yet; the batch's own group keeps its changes together. Outside any group an undo
  // manager that groups by event opens the group of the current turn itself, which holds the
  // batch and the rest of the user's action alike.
  if (m_batchImportActive == 0 && undo && !undo->isUndoing() && !undo->isRedoing() &&
      (undo->groupingLevel() > 0 || !undo->groupsByEvent())) {
    undo->beginUndoGrouping();
    // Remembered only when a group was really opened here, so that the outermost end closes
    // exactly that group and leaves a caller's group alone.
    m_batchUndoManager = undo;
  }
  if (!m_undoCheckpoint && undo) {
    // The context registers its pending changes on the same signal and was connected first:
    // the shifts are registered at once, so that they land in the group that is closing.
    m_undoCheckpoint = QObject::connect(undo, &kvp::UndoManager::checkpoint, [this] {
      // Applying empties m_pendingShifts, so if processing the pending changes below raises the
      // checkpoint again, the handler returns here instead of repeating the work.
      if (m_pendingShifts.isEmpty()) return;
      applyAllPendingShifts();
      if (kvp::ManagedObjectContext* moc = managedObjectContext()) moc->processPendingChanges();
    });
  }
  // The first endOfToday() of an outermost batch has to look at the clock again; an inner batch
  // keeps the day already fixed.
  if (m_batchImportActive == 0) m_todayFixedForBatch = false;
  // These flags switch the collecting on. While they are set, changes are gathered in the matching
  // sets and lists and reported together by the end of the batch.
  m_hasAddedTransactions = m_hasChangedTransactions = m_hasAffectedAccounts =
      m_hasAccountBalanceDiffs = true;
  ++m_batchImportActive;
}

// Only the outermost end delivers what was collected: at depth 2 the count drops to 1 and the call
// returns, at depth 1 it drops to 0 and the rest runs. Without an open batch the delivery runs as
// well. Balances are stored before the controllers hear of entries, so that they read finished
// figures in their callbacks.
void KvCTransactionsManager::endBatchImportWithUpdatingBudgets(bool updateBudgets) {
  if (m_batchImportActive > 0) {
    --m_batchImportActive;
    if (m_batchImportActive > 0) return;
  }
  // Must come before the index is dropped, because the shifts use it to find the days, and before
  // the day balances are sent to the GUI, because each shifted day is added to that set.
  applyAllPendingShifts();
  m_todayFixedForBatch = false;
  QObject::disconnect(m_undoCheckpoint);
  m_undoCheckpoint = {};
  // Outside a batch days may be changed by anyone (undo, merge): the index would go stale.
  m_dayIndex.reset();
  if (!m_accountBalanceDiffs.isEmpty() && m_accounts) {
    // The list carries the order in which accounts were first touched, which the hash cannot. Both
    // are moved out before the call, so differences arriving during it are not mixed into the ones
    // being stored.
    const QList<KvCDAccount*> accounts = std::exchange(m_diffAccounts, {});
    const QHash<KvCDAccount*, kvp::Decimal> diffs = std::exchange(m_accountBalanceDiffs, {});
    m_accounts->updateAccountBalancesWithDifferences(accounts, diffs);
  }
  m_diffAccounts.clear();
  m_accountBalanceDiffs.clear();
  m_hasAccountBalanceDiffs = false;
  if (!m_addedTransactions.isEmpty())
    guiUpdateTransactionsAdded(std::exchange(m_addedTransactions, {}).values());
  m_hasAddedTransactions = false;
  if (m_hasAddedSplits && !m_addedSplits.isEmpty())
    guiUpdateSplitsAdded(std::exchange(m_addedSplits, {}).values());
  m_hasAddedSplits = false;
  // The set records which objects changed but not which attributes, hence the empty key path.
  if (!m_changedTransactions.isEmpty())
    guiUpdateTransactionsKeyPath(std::exchange(m_changedTransactions, {}).values(), QString());
  m_hasChangedTransactions = false;
  cleanUpReports();
  // With updateBudgets false the affected accounts and their flag stay as they are, so a later end
  // that does update budgets covers them too.
  if (updateBudgets) {
    if (!m_affectedAccounts.isEmpty())
      updateBudgetsForAccounts(std::exchange(m_affectedAccounts, {}).values());
    m_hasAffectedAccounts = false;
  }
  const QSet<KvCDAccount*> newCounts = std::exchange(m_newTransactionsCountAccounts, {});
  if (m_accounts)
    for (KvCDAccount* account : newCounts)
      m_accounts->resetCountOfNewTransactionsForAccount(account);
  // Sent after the added and changed entries were announced, and it includes the days touched by
  // the pending shifts applied at the top.
  guiUpdateForOutstandingDayBalances();
  // Closed after the collected balances are stored, so that they are undone with the batch. An
  // undo manager that dropped its groups meanwhile (all actions removed) has none to close.
  if (kvp::UndoManager* undo = std::exchange(m_batchUndoManager, nullptr))
    if (undo->groupingLevel() > 0) undo->endUndoGrouping();
  // A save asked for inside the batch waits until its balances are stored.
  if (std::exchange(m_saveAfterBatch, false)) requestDatabaseSave();
}

// An entry already collected as added is not listed as changed too, since entriesAdded() will
// report it in its final state. Its account is still noted for the budgets.
void KvCTransactionsManager::addEntryAsBatchChanged(KvCDBasisEntry* object) {
  if (!object) return;
  auto* entry = dynamic_cast<KvCDEntry*>(object);
  if (m_hasChangedTransactions && !(entry && m_addedTransactions.contains(entry)))
    m_changedTransactions.insert(object);
  if (m_hasAffectedAccounts)
    if (KvCDAccount* account = accountOf(object)) m_affectedAccounts.insert(account);
}

void KvCTransactionsManager::newTransactionsCountChangedForAccount(KvCDAccount* account) {
  if (!account || !m_accounts) return;
  // In a batch the account's own count is reset right away, while the accounts manager is told
  // once per account at the end, however many entries were involved.
  if (m_batchImportActive > 0) {
    account->resetCountOfNewTransactions();
    m_newTransactionsCountAccounts.insert(account);
    return;
  }
  m_accounts->resetCountOfNewTransactionsForAccount(account);
}

// Inside a batch the differences are summed per account: 10.00 followed by -4.00 leaves one
// difference of 6.00, which the accounts manager receives at the end. Outside a batch it goes
// there directly. A NaN difference is ignored, as it would spoil the whole sum.
void KvCTransactionsManager::updateBalanceDiffForAccount(const kvp::Decimal& difference,
                                                         KvCDAccount* account) {
  if (difference.isNaN() || !account) return;
  if (m_batchImportActive > 0 && m_hasAccountBalanceDiffs) {
    if (!m_accountBalanceDiffs.contains(account)) {
      m_diffAccounts.append(account);
      m_accountBalanceDiffs.insert(account, difference);
    } else {
      m_accountBalanceDiffs[account] = V::add(m_accountBalanceDiffs.value(account), difference);
    }
    return;
  }
  if (m_accounts) m_accounts->updateAccountBalanceWithDifferenceForAccount(difference, account);
}

// The batch sets hold plain pointers, so an object that is to be deleted has to be taken out
// first, or the end of the batch would hand a dead pointer to the controllers. Call it while the
// object still exists, because the casts inspect it.
void KvCTransactionsManager::forgetInBatch(KvCDBasisEntry* object) {
  m_changedTransactions.remove(object);
  if (auto* entry = dynamic_cast<KvCDEntry*>(object)) m_addedTransactions.remove(entry);
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) m_addedSplits.remove(split);
}

// ---- Day balances.

KvCDDayBalance* KvCTransactionsManager::dayBalanaceForDateAccount(const QDateTime& date,
                                                                  KvCDAccount* account) {
  if (!date.isValid() || !account) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime from = helper->getFirstDayTimeOfDay(date);
  // When the index answers, its answer is final, even if it leaves the pointer null because the
  // day does not exist. Only when it cannot answer are the account's days walked.
  KvCDDayBalance* indexed = nullptr;
  if (m_dayIndex && m_dayIndex->dayBalanceForKey(account, from.toMSecsSinceEpoch(), &indexed))
    return indexed;
  const QDateTime to = helper->getFirstDayTimeOfNextDay(date);
  QList<KvCDDayBalance*> found;
  for (KvCDDayBalance* day : account->day_balances()) {
    if (day->isDeleted()) continue;
    const QDateTime when = day->date();
    // The day is the range from its first moment up to, but not including, the first moment of the
    // next one, so a day balance is found whatever its time of day.
    if (when >= from && when < to) found.append(day);
  }
  if (found.isEmpty()) return nullptr;
  if (found.size() == 1) return found.first();

  // Two day balances of one day break the ledger; they are merged here as the account repair
  // does, so that no operation writes into an arbitrary one of them.
  std::sort(found.begin(), found.end(),
            [](KvCDDayBalance* a, KvCDDayBalance* b) { return a->date() < b->date(); });
  // Balances are read and rewritten below, so amounts still waiting must be in them first. The
  // index is told to forget the account only afterwards, since applying the shifts may use it and
  // the merge then changes the account's days.
  applyPendingShifts(account);
  KvCDDayBalance* survivor = found.first();
  if (m_dayIndex) m_dayIndex->forget(account);
  qWarning().noquote() << QStringLiteral("Merged %1 day balances of account %2 on %3")
                              .arg(found.size())
                              .arg(account->title(),
                                   helper->getMiddayTimeOfDay(date).toString(Qt::ISODate));
  for (qsizetype i = 1; i < found.size(); ++i) {
    KvCDDayBalance* duplicate = found.at(i);
    for (KvCDEntry* entry : duplicate->entries()) entry->setDay_balance(survivor);
    duplicate->setAccount(nullptr);
    deleteObject(duplicate);
  }
  survivor->setDate(helper->getMiddayTimeOfDay(date));
  // The balances are worked out anew instead of being combined from the duplicates. If the day
  // before ends at 100.00 and the merged day has active entries of 20.00 and -5.00 and an inactive
  // one of 7.00, it starts at 100.00 and ends at 115.00. With no earlier day the account's start
  // amount is used, or 0 if that is unset.
  KvCDDayBalance* previous = latestDayBalanceBeforeDateForAccount(from, account);
  const kvp::Decimal start = previous ? V::stored(previous, QStringLiteral("end_balance"))
                                      : V::stored(account, QStringLiteral("start_amount"));
  survivor->setStart_balance(V::cents(V::orZero(start)));
  kvp::Decimal end = survivor->start_balance();
  for (KvCDEntry* entry : survivor->entries())
    if (entry->is_active()) end = V::add(end, V::stored(entry, QStringLiteral("amount")));
  survivor->setEnd_balance(end);
  m_dayBalancesToUpdateInGui.insert(survivor);
  // Later days continue from the repaired end.
  KvCDDayBalance* next = nullptr;
  for (KvCDDayBalance* day : account->day_balances())
    if (!day->isDeleted() && day->date() >= to && (!next || day->date() < next->date())) next = day;
  if (next) {
    // The gap to the next day is enough to correct all later ones, as they keep their distances to
    // each other. With a repaired end of 115.00 and a next start of 110.00, every later day moves
    // up by 5.00.
    const kvp::Decimal shift = V::sub(end, next->start_balance());
    QList<KvCDDayBalance*> later;
    for (KvCDDayBalance* day : account->day_balances())
      if (!day->isDeleted() && day->date() >= to) later.append(day);
    updateDayBalancesInArrayWithDiffAmount(later, shift);
  }
  return survivor;
}

// Finds the last day strictly before the given moment. The walk compares each day with the best so
// far and so does not depend on the order of the account's list. Pass a day's first moment to
// exclude that day itself.
KvCDDayBalance* KvCTransactionsManager::latestDayBalanceBeforeDateForAccount(const QDateTime& date,
                                                                             KvCDAccount* account) {
  if (!date.isValid() || !account) return nullptr;
  KvCDDayBalance* latest = nullptr;
  // The index answers by calendar day, which equals the walk only for a day's first moment.
  if (m_dayIndex && date == KvHelper::helper()->getFirstDayTimeOfDay(date) &&
      m_dayIndex->latestBefore(account, date.toMSecsSinceEpoch(), &latest))
    return latest;
  for (KvCDDayBalance* day : account->day_balances()) {
    if (day->isDeleted()) continue;
    const QDateTime when = day->date();
    if (when < date && (!latest || when > latest->date())) latest = day;
  }
  return latest;
}

// Use this when the sum of a day's entries changes. Only the end of the day itself moves, while
// later days move at both ends. With a difference of 5.00, a day from 100.00 to 120.00 becomes
// 100.00 to 125.00, and a next day from 120.00 to 130.00 becomes 125.00 to 135.00.
bool KvCTransactionsManager::updateDayBalanceWithDifferenceAmount(KvCDDayBalance* dayBalance,
                                                                  const kvp::Decimal& difference) {
  if (!dayBalance || difference.isNaN()) return false;
  dayBalance->setEnd_balance(
      V::add(V::stored(dayBalance, QStringLiteral("end_balance")), difference));
  m_dayBalancesToUpdateInGui.insert(dayBalance);
  KvCDAccount* account = dayBalance->account();
  const QDateTime date = dayBalance->date();
  if (account && date.isValid()) {
    updateDayBalancesInArrayWithDiffAmount(
        daysOfAccountBetween(account, KvHelper::helper()->getLastDayTimeOfDay(date)), difference);
  }
  return true;
}

// Start and end move by the same amount, so what each day's own entries contribute stays
// unchanged. A zero difference returns early and does not mark the days for a GUI update.
void KvCTransactionsManager::updateDayBalancesInArrayWithDiffAmount(
    const QList<KvCDDayBalance*>& dayBalances, const kvp::Decimal& difference) {
  if (dayBalances.isEmpty() || difference.isNaN() || difference.isZero()) return;
  for (KvCDDayBalance* day : dayBalances) {
    day->setStart_balance(V::add(V::stored(day, QStringLiteral("start_balance")), difference));
    day->setEnd_balance(V::add(V::stored(day, QStringLiteral("end_balance")), difference));
    m_dayBalancesToUpdateInGui.insert(day);
  }
}

// The account must not be null, and the caller must have checked that the day does not exist yet,
// since a second one would have to be merged later. Null is returned if the account has no context
// or the insertion fails.
KvCDDayBalance* KvCTransactionsManager::newDayBalance(const QDateTime& date, KvCDAccount* account) {
  // The new day starts from the whole end balance of the day before it.
  applyPendingShifts(account);
  kvp::ManagedObjectContext* context = account->managedObjectContext();
  KvCDDayBalance* day = context ? KvCDDayBalance::insertNewObjectInContext(context) : nullptr;
  if (!day) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  day->setDate(helper->getMiddayTimeOfDay(date));
  day->setAccount(account);
  // The index is told once the day has its date and account, which determine where it belongs.
  if (m_dayIndex) m_dayIndex->inserted(day, account);
  // Searching before the first moment of the day keeps the new day, already attached and dated at
  // midday, from being found as its own predecessor.
  KvCDDayBalance* previous =
      latestDayBalanceBeforeDateForAccount(helper->getFirstDayTimeOfDay(date), account);
  // An unset start amount counts as 0.
  const kvp::Decimal start =
      V::cents(V::orZero(previous ? V::stored(previous, QStringLiteral("end_balance"))
                                  : V::stored(account, QStringLiteral("start_amount"))));
  // Without entries the day ends where it starts. Whoever places an entry in it adds the amount
  // afterwards.
  day->setStart_balance(start);
  day->setEnd_balance(start);
  return day;
}

// Both bounds are exclusive, and an invalid upper bound means no limit. From the last moment of
// the 3rd to the first moment of the 7th gives the days 4, 5 and 6.
QList<KvCDDayBalance*> KvCTransactionsManager::daysOfAccountBetween(KvCDAccount* account,
                                                                    const QDateTime& after,
                                                                    const QDateTime& before) {
  QList<KvCDDayBalance*> days;
  if (!account) return days;
  // Day balances are dated at midday, so comparing calendar days gives the same days as comparing
  // moments for the bounds used here (the last moment of a day, the first moment of a day).
  if (m_dayIndex) {
    const qint64 afterKey = KvCDayBalanceIndex::keyOfDay(after);
    // The upper bound is used as a key unchanged, so it has to be the first moment of a day; the
    // lower one may be any moment and is reduced to its day.
    const qint64 beforeKey = before.isValid() ? before.toMSecsSinceEpoch() : 0;
    if (m_dayIndex->daysBetween(account, afterKey, before.isValid() ? &beforeKey : nullptr, &days))
      return days;
  }
  for (KvCDDayBalance* day : account->day_balances())
    if (!day->isDeleted() && day->date() > after && (!before.isValid() || day->date() < before))
      days.append(day);
  return days;
}

QList<KvCDDayBalance*> KvCTransactionsManager::laterDaysOfAccount(KvCDAccount* account,
                                                                  const QDateTime& date) {
  QList<KvCDDayBalance*> days;
  if (m_dayIndex && account &&
      m_dayIndex->daysBetween(account, KvCDayBalanceIndex::keyOfDay(date), nullptr, &days))
    return days;
  return daysOfAccountBetween(account, KvHelper::helper()->getLastDayTimeOfDay(date));
}

// Notes an amount for the days after dayKey; the day itself is not included and must be corrected
// by the caller. Amounts for the same day are added up, so 10.00 and 5.00 become a single shift of
// 15.00. Until the shifts are applied the stored balances of later days lag behind, so code that
// reads them calls applyPendingShifts() first.
void KvCTransactionsManager::addPendingShift(KvCDAccount* account, qint64 dayKey,
                                             const kvp::Decimal& amount) {
  if (!account || amount.isNaN() || amount.isZero()) return;
  QMap<qint64, kvp::Decimal>& shifts = m_pendingShifts[account];
  const auto it = shifts.find(dayKey);
  if (it == shifts.end())
    shifts.insert(dayKey, V::cents(amount));
  else
    *it = V::add(*it, amount);
}

// Applies all noted shifts of an account in one pass over its days, carrying a running sum. With
// 10.00 noted for day 3 and -4.00 for day 5, day 4 and day 5 move by 10.00 and day 6 by 6.00,
// because a shift takes effect only after its own day.
void KvCTransactionsManager::applyPendingShifts(KvCDAccount* account) {
  const auto found = m_pendingShifts.find(account);
  if (found == m_pendingShifts.end()) return;
  const QMap<qint64, kvp::Decimal> shifts = *found;
  // Removed before the work starts, so the amounts cannot be applied twice, and the loop in
  // applyAllPendingShifts() comes to an end.
  m_pendingShifts.erase(found);
  if (shifts.isEmpty()) return;
  // Every day after the earliest noted day, with its key, in key order.
  QList<KvCDDayBalance*> days;
  QList<qint64> keys;
  if (m_dayIndex && m_dayIndex->daysBetween(account, shifts.firstKey(), nullptr, &days)) {
    for (KvCDDayBalance* day : std::as_const(days))
      keys.append(KvCDayBalanceIndex::keyOfDay(day->date()));
  } else {
    QList<std::pair<qint64, KvCDDayBalance*>> keyed;
    for (KvCDDayBalance* day : account->day_balances())
      if (!day->isDeleted() && day->date().isValid()) {
        const qint64 key = KvCDayBalanceIndex::keyOfDay(day->date());
        if (key > shifts.firstKey()) keyed.append({key, day});
      }
    // The running sum needs the days in ascending order, which the account's list is not assumed
    // to have.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    days.clear();
    for (const auto& [key, day] : keyed) {
      keys.append(key);
      days.append(day);
    }
  }
  kvp::Decimal running = kvp::Decimal::zero();
  auto next = shifts.cbegin();
  for (qsizetype i = 0; i < days.size(); ++i) {
    for (; next != shifts.cend() && next.key() < keys.at(i); ++next)
      running = V::add(running, next.value());
    // Shifts that cancel each other out leave the day untouched, so it is neither written nor
    // reported as changed.
    if (running.isZero()) continue;
    KvCDDayBalance* day = days.at(i);
    day->setStart_balance(V::add(V::stored(day, QStringLiteral("start_balance")), running));
    day->setEnd_balance(V::add(V::stored(day, QStringLiteral("end_balance")), running));
    m_dayBalancesToUpdateInGui.insert(day);
  }
}

void KvCTransactionsManager::applyAllPendingShifts() {
  while (!m_pendingShifts.isEmpty()) applyPendingShifts(m_pendingShifts.begin().key());
}

// Within a batch the first answer holds until the end, so entries placed before and after midnight
// are judged by the same day. Outside a batch the cached day is reused as long as the clock lies
// inside it; checking its start as well covers a clock that was set back.
QDateTime KvCTransactionsManager::endOfToday() {
  // Placing thousands of entries asks this for each; the calendar work is done once a day.
  if (m_todayFixedForBatch && m_batchImportActive > 0) return m_todayEnd;
  const QDateTime now = KvHelper::actual_Kv_date();
  m_todayFixedForBatch = m_batchImportActive > 0;
  if (!(m_todayEndFrom.isValid() && now >= m_todayEndFrom && now <= m_todayEnd)) {
    m_todayEndFrom = KvHelper::helper()->getFirstDayTimeOfDay(now);
    m_todayEnd = KvHelper::helper()->getLastDayTimeOfDay(now);
  }
  return m_todayEnd;
}

void KvCTransactionsManager::dropEmptyDay(KvCDDayBalance* day) {
  if (!day) return;
  // The index needs the account, so it is told before the link is cut. The day also has to leave
  // the GUI set, which would otherwise pass a deleted object to the controllers.
  if (m_dayIndex) m_dayIndex->removed(day, day->account());
  day->setAccount(nullptr);
  m_dayBalancesToUpdateInGui.remove(day);
  deleteObject(day);
}

// Objects without a context or already marked as deleted are skipped, so a repeated call does no
// harm.
void KvCTransactionsManager::deleteObject(kvp::ManagedObject* object) {
  if (object && object->managedObjectContext() && !object->isDeleted())
    object->managedObjectContext()->deleteObject(object);
}

// Moves an entry to the day of the given date, creating that day if needed, and keeps the chain of
// day balances consistent. The result is the amount by which the total up to the end of today
// changes; it is not applied to the account here. NaN means that the entry was not moved.
kvp::Decimal KvCTransactionsManager::setDateForTransactionOnAccountChangedDate(
    const QDateTime& date, KvCDEntry* entry, KvCDAccount* account, bool* changedDate) {
  if (!date.isValid() || !entry || !account) return kvp::Decimal::notANumber();
  const KvHelper* helper = KvHelper::helper();
  KvCDDayBalance* old = entry->day_balance();
  const QDateTime oldDate = old ? old->date() : QDateTime();
  KvCDAccount* oldAccount = old ? old->account() : nullptr;
  const QDateTime day = helper->getMiddayTimeOfDay(date);
  if (old && oldDate.isValid() && helper->sameDateDate2(oldDate, date) && oldAccount == account) {
    if (changedDate) *changedDate = false;
    return kvp::Decimal::zero();
  }
  if (changedDate) *changedDate = true;
  KvCDDayBalance* target = dayBalanaceForDateAccount(date, account);
  if (!target) target = newDayBalance(date, account);
  if (!target) return kvp::Decimal::notANumber();
  // The entry moves before the old day is counted below, so that a day which held only this entry
  // shows up as empty and is dropped. A new target day already has its balances from the day
  // before it, so the corrections below fit new and existing days alike.
  entry->setDay_balance(target);
  const kvp::Decimal amount = entry->is_active()
                                  ? V::orZero(V::stored(entry, QStringLiteral("amount")))
                                  : kvp::Decimal::zero();
  // Decides which end of each day needs correcting. Say 10.00 moves from day 3 to day 5 and the
  // balance was 100.00 before day 3. Day 3 then ends at 100.00 instead of 110.00, day 4 drops by
  // 10.00 at both ends, and day 5 starts at 100.00 but still ends at 110.00. Moving back earlier
  // reverses the signs. An entry without an old date counts as not moving later.
  const bool movesLater = oldDate.isValid() && oldDate < day;

  if (old && old != target) {
    if (old->countOfEntries() == 0) {
      dropEmptyDay(old);
    } else if (!amount.isZero()) {
      if (movesLater)
        old->setEnd_balance(V::sub(old->end_balance(), amount));
      else
        old->setStart_balance(V::add(old->start_balance(), amount));
      m_dayBalancesToUpdateInGui.insert(old);
    }
  }
  if (target != old) {
    if (movesLater)
      target->setStart_balance(V::sub(target->start_balance(), amount));
    else
      target->setEnd_balance(V::add(target->end_balance(), amount));
    m_dayBalancesToUpdateInGui.insert(target);
  }
  if (!amount.isZero()) {
    // A newly placed entry raises every later day. With the index present the amount is only
    // noted, so that many entries placed in one batch cost a single pass over the days rather than
    // one each.
    if (!oldDate.isValid()) {
      if (m_dayIndex)
        addPendingShift(account, KvCDayBalanceIndex::keyOfDay(day), amount);
      else
        updateDayBalancesInArrayWithDiffAmount(laterDaysOfAccount(account, day), amount);
    } else {
      const QDateTime earlier = std::min(day, oldDate);
      const QDateTime later = std::max(day, oldDate);
      // Only the days strictly between the two are shifted, because the old and the new day were
      // corrected above; days after the later one already include the amount.
      updateDayBalancesInArrayWithDiffAmount(
          daysOfAccountBetween(account, helper->getLastDayTimeOfDay(earlier),
                               helper->getFirstDayTimeOfDay(later)),
          day > oldDate ? kvp::Decimal::zero() - amount : amount);
    }
  }
  if (!entry->calendar_event_uid().isEmpty() && changedDate && *changedDate)
    updateCalendarReminderForEntryForKeyPath(entry, QStringLiteral("date"));

  const QDateTime todayEnd = endOfToday();
  if (!oldDate.isValid() && !oldAccount) {
    const kvp::Decimal own = V::orZero(V::stored(entry, QStringLiteral("amount")));
    if (own.isZero()) return kvp::Decimal::zero();
    return day < todayEnd ? V::cents(own) : kvp::Decimal::zero();
  }
  // Only crossing the end of today matters. An entry of 10.00 moved from yesterday to tomorrow
  // gives -10.00, the way back gives 10.00, and a move between two past or two future days gives
  // 0. Today counts as past, since its midday lies before its last moment.
  if (day > todayEnd && oldDate < todayEnd) return V::sub(kvp::Decimal::zero(), amount);
  if (oldDate > todayEnd && day < todayEnd) return amount;
  return kvp::Decimal::zero();
}

bool KvCTransactionsManager::sortEntriesForDayBalance(KvCDDayBalance* dayBalance) {
  if (!dayBalance) return false;
  QList<KvCDEntry*> entries = dayBalance->entries();
  // With at most one entry there is nothing to reorder, so the day is not written and the
  // controllers are not notified.
  if (entries.size() <= 1) return true;
  // Each entry's bank order is unpacked from its import archive once, not on every comparison.
  // The positions are sorted with the same stable algorithm and the same answers per pair, so
  // the order (entries without an index included) is the one a sort of the entries gives.
  std::vector<std::optional<qint64>> keys;
  keys.reserve(entries.size());
  for (KvCDEntry* entry : std::as_const(entries)) {
    const auto data = entry->importDataDictionaryForDataSource(QStringLiteral("hbci_mt940"));
    keys.push_back(
        data && data->contains(QStringLiteral("sort_index"))
            ? std::optional<qint64>(data->value(QStringLiteral("sort_index")).toLongLong())
            : std::nullopt);
  }
  std::vector<qsizetype> positions(keys.size());
  std::iota(positions.begin(), positions.end(), qsizetype{0});
  std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
    const std::optional<qint64>& ia = keys[static_cast<std::size_t>(a)];
    const std::optional<qint64>& ib = keys[static_cast<std::size_t>(b)];
    // Higher indexes come first: entries with 1, 3 and 2 end up as 3, 2, 1.
    return ia && ib && *ia > *ib;
  });
  QList<kvp::ManagedObject*> ordered;
  ordered.reserve(entries.size());
  for (const qsizetype position : positions) ordered.append(entries.at(position));
  dayBalance->setRelatedObjects(QStringLiteral("entries"), ordered);
  guiUpdateForSortOfDayBalance(dayBalance);
  return true;
}

// Compares with a tolerance of m_smallAmount, exclusive on both sides: a difference of exactly
// that amount already counts as unequal. NaN equals nothing, not even another NaN.
bool KvCTransactionsManager::isAmountAEqualToAmountB(const kvp::Decimal& a,
                                                     const kvp::Decimal& b) const {
  if (a.isNaN() || b.isNaN()) return false;
  return a + m_smallAmount > b && a - m_smallAmount < b;
}

// Checks that start balance plus active entries gives the end balance, and corrects the end if
// not. With a start of 50.00, entries of 20.00 and -5.00 and a stored end of 60.00, the sum is
// 65.00, so this end and all later days rise by 5.00. True covers both a correct and a repaired
// day; only the information chained to error tells them apart.
bool KvCTransactionsManager::checkAndRepairDataForDayBalanceResultErrorObject(
    KvCDDayBalance* dayBalance, KvErrorPtr* error) {
  if (!dayBalance) return false;
  // Shifts still waiting would make the stored start outdated, and they must not be added on top
  // of a repair made without them.
  applyPendingShifts(dayBalance->account());
  const kvp::Decimal start = V::stored(dayBalance, QStringLiteral("start_balance"));
  if (start.isNaN()) return false;
  kvp::Decimal sum = start;
  for (KvCDEntry* entry : dayBalance->entries()) {
    const kvp::Decimal amount = V::stored(entry, QStringLiteral("amount"));
    if (entry->is_active() && !amount.isNaN()) sum = V::add(sum, amount);
  }
  const kvp::Decimal before = V::stored(dayBalance, QStringLiteral("end_balance"));
  if (isAmountAEqualToAmountB(sum, before)) return true;
  updateDayBalanceWithDifferenceAmount(dayBalance, V::sub(sum, before));
  if (error) {
    const QString title =
        kvp::tr("_REPAIRED_DAY_BALANCE")
            .arg(KvCDateFormatter::standardDateFormatter()->stringFromDate(dayBalance->date()));
    // The old end was read before the repair and the new one is read after it, so the message
    // shows both values.
    const QString description =
        kvp::tr("_REPAIRED_DAY_BALANCE_INFO")
            .arg(V::orZero(before).toString(), dayBalance->end_balance().toString());
    KvError::chainError(error, KvError::informationWithTitleDescription(title, description));
  }
  return true;
}
