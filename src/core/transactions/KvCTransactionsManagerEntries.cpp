// Creating, copying, moving and deleting entries and splits; day-balance values; overview queries.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCLedgerValues.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>

using V = KvCLedgerValues;

// Creates, copies, moves and deletes entries and splits, edits values stored on day balances, and
// fetches entries for overviews. An entry hangs on a day balance, which belongs to an account, so
// creating or moving one goes through setDateForTransactionOnAccountChangedDate and passes the
// difference it returns on to the account. Copying builds on the creation path and then adds the
// descriptive fields, the transfer and the splits. While a batch is active, changes gather in
// member sets instead of reaching the GUI one by one, so each beginBatchImport needs its
// endBatchImport. A NaN decimal stands for "no value" throughout.
KvCDEntry* KvCTransactionsManager::addNewTransactionWithDateAmountToAccount(
    const QDateTime& date, const kvp::Decimal& amount, KvCDAccount* account) {
  // An entry without a day would lie outside every day balance.
  if (!account || !date.isValid() || !account->managedObjectContext()) return nullptr;
  KvCDEntry* entry = KvCDEntry::insertNewObjectInContext(account->managedObjectContext());
  if (!entry) return nullptr;
  entry->setIs_active(true);
  // A NaN amount leaves the field unset instead of storing a zero; addNewTransactionToAccount
  // relies on this to create an entry with no amount yet.
  if (!amount.isNaN()) entry->setAmount(V::cents(amount));
  const kvp::Decimal difference =
      setDateForTransactionOnAccountChangedDate(date, entry, account, nullptr);
  // NaN and zero differences are both dropped here, so the account's balance is touched only when
  // placing the entry really moved a sum.
  if (!difference.isNaN() && !difference.isZero() && entry->is_active())
    updateBalanceDiffForAccount(difference, account);
  // Inside a batch the entry and its account are just remembered in the sets; outside one the GUI
  // hears of the entry at once.
  if (isBatchImportActive()) {
    m_addedTransactions.insert(entry);
    m_affectedAccounts.insert(account);
  } else {
    guiUpdateTransactionAdded(entry);
  }
  return entry;
}

KvCDEntry* KvCTransactionsManager::addNewTransactionToAccount(KvCDAccount* account) {
  return addNewTransactionWithDateAmountToAccount(KvHelper::actual_Kv_date(),
                                                  kvp::Decimal::notANumber(), account);
}

KvCDSplitEntry* KvCTransactionsManager::addNewSplitToTransaction(KvCDEntry* entry) {
  if (!entry || !entry->managedObjectContext()) return nullptr;
  KvCDSplitEntry* split = KvCDSplitEntry::insertNewObjectInContext(entry->managedObjectContext());
  if (!split) return nullptr;
  // The split is attached to its entry before it is announced, so whoever handles the update can
  // already reach the entry from it.
  split->setEntry(entry);
  guiUpdateSplitAdded(split);
  return split;
}

// The split is added first and the question about the recurring rule follows, so the returned
// split exists whatever the user answers. Without a rule this equals addNewSplitToTransaction.
KvCDSplitEntry* KvCTransactionsManager::addNewSplitRespectingRecurringRuleToTransaction(
    KvCDEntry* entry) {
  KvCDSplitEntry* split = addNewSplitToTransaction(entry);
  if (split && entry->recurring_rule()) askRecurringAddSplitQuestionForEntry(entry);
  return split;
}

namespace {

// Works on the shared base type, so it serves entries and splits alike. Amount, date, transfer
// link and recurring rule are left out on purpose of the callers: they affect balances or other
// objects and have to go through their own paths.
void copyDescriptive(const KvCDBasisEntry* source, KvCDBasisEntry* copy) {
  copy->setTitle(source->title());
  copy->setTransfer_text(source->transfer_text());
  copy->setTransfer_contact(source->transfer_contact());
  copy->setTransfer_account_relation(source->transfer_account_relation());
  copy->setCategory(source->category());
  copy->setComment(source->comment());
  // Tags exist twice, as a string and as the tag_objects relation, and both are copied so that the
  // two agree on the copy.
  copy->setTags(source->tags());
  copy->setRelatedObjects(QStringLiteral("tag_objects"),
                          source->relatedObjects(QStringLiteral("tag_objects")));
  copy->setCheck_number(source->check_number());
}

}  // namespace

// Copies one split into the given entry, which may be the source's own entry or a fresh duplicate.
// It does not announce the copy; duplicateEntry does that when a single split is duplicated.
KvCDBasisEntry* KvCTransactionsManager::copySplitInto(KvCDSplitEntry* source, KvCDEntry* entry) {
  KvCDSplitEntry* copy = KvCDSplitEntry::insertNewObjectInContext(entry->managedObjectContext());
  if (!copy) return nullptr;
  copy->setEntry(entry);
  copy->setAmount(V::stored(source, QStringLiteral("amount")));
  copyDescriptive(source, copy);
  // Two splits cannot share one transfer partner, so the copy gets the partner's account handed to
  // transferEntryToAccountError, not the partner entry itself. Amount and entry are set before
  // this call.
  if (KvCDAccount* partnerAccount = accountOf(source->transfer_entry()))
    transferEntryToAccountError(copy, partnerAccount, nullptr);
  return copy;
}

// Fills a copy that already has its date, account and amount. The amount has to be in place
// beforehand because the transfer is set up here from the copy as it stands.
void KvCTransactionsManager::transferDuplicateAttributesFromTo(KvCDEntry* source, KvCDEntry* copy) {
  if (!source || !copy) return;
  copyDescriptive(source, copy);
  copy->setFlag(source->flag());
  if (KvCDAccount* partnerAccount = accountOf(source->transfer_entry()))
    transferEntryToAccountError(copy, partnerAccount, nullptr);
  for (KvCDSplitEntry* split : source->splits()) copySplitInto(split, copy);
}

// Duplicates an entry on the same date, or a split within the same entry. An entry without
// account, amount or valid date gives nullptr, as does a split without an entry or an object of
// another kind.
KvCDBasisEntry* KvCTransactionsManager::duplicateEntry(KvCDBasisEntry* object) {
  if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
    KvCDAccount* account = accountOf(entry);
    const kvp::Decimal amount = V::stored(entry, QStringLiteral("amount"));
    if (!account || amount.isNaN() || !entry->date().isValid()) return nullptr;
    const bool active = entry->is_active();
    // New entries are created active, so an inactive source is first created with zero. For an
    // inactive entry of 50 the copy starts at 0, is switched to inactive, and then gets 50 written
    // straight to the field, which keeps the 50 out of the balance update done on creation.
    KvCDEntry* copy = addNewTransactionWithDateAmountToAccount(
        entry->date(), active ? amount : kvp::Decimal::zero(), account);
    if (!copy) return nullptr;
    beginBatchImport();
    if (!active) {
      internalChangeActiveStateToForTransaction(false, copy);
      copy->setAmount(amount);
    }
    transferDuplicateAttributesFromTo(entry, copy);
    endBatchImport();
    return copy;
  }
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) {
    if (!split->entry()) return nullptr;
    KvCDBasisEntry* copy = copySplitInto(split, split->entry());
    if (auto* copied = dynamic_cast<KvCDSplitEntry*>(copy)) {
      // An entry copy is registered by the creation path, but copySplitInto registers nothing, so
      // the split copy is recorded or announced here.
      if (isBatchImportActive()) {
        m_hasAddedSplits = true;
        m_addedSplits.insert(copied);
      } else {
        guiUpdateSplitAdded(copied);
      }
    }
    return copy;
  }
  return nullptr;
}

// Like duplicateEntry, but the copy is dated today, so the source needs no valid date. The early
// returns lie before beginBatchImport, which keeps the batch calls paired.
KvCDEntry* KvCTransactionsManager::duplicateWithCurrentDateForEntry(KvCDEntry* entry) {
  KvCDAccount* account = accountOf(entry);
  if (!account) return nullptr;
  const kvp::Decimal amount = V::stored(entry, QStringLiteral("amount"));
  if (amount.isNaN()) return nullptr;
  beginBatchImport();
  const bool active = entry->is_active();
  KvCDEntry* copy = addNewTransactionWithDateAmountToAccount(
      KvHelper::actual_Kv_date(), active ? amount : kvp::Decimal::zero(), account);
  if (copy) {
    // Same order as in duplicateEntry: deactivate first, then write the real amount, so that an
    // inactive copy does not count in the balance.
    if (!active) {
      internalChangeActiveStateToForTransaction(false, copy);
      copy->setAmount(amount);
    }
    transferDuplicateAttributesFromTo(entry, copy);
  }
  endBatchImport();
  return copy;
}

// Returns the copies that succeeded, so the result can be shorter than the input. The batch opened
// here encloses the one that duplicateEntry opens per entry.
QList<KvCDBasisEntry*> KvCTransactionsManager::duplicateEntriesInArray(
    const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty()) return {};
  QList<KvCDBasisEntry*> work;
  for (KvCDBasisEntry* object : objects) {
    auto* split = dynamic_cast<KvCDSplitEntry*>(object);
    // Duplicating an entry also copies its splits, so a split listed together with its entry would
    // end up copied twice. From entry E, a split of E and a split of F, just E and the split of F
    // remain.
    if (split && objects.contains(split->entry())) continue;
    work.append(object);
  }
  QList<KvCDBasisEntry*> copies;
  beginBatchImport();
  for (KvCDBasisEntry* object : work)
    if (KvCDBasisEntry* copy = duplicateEntry(object)) copies.append(copy);
  endBatchImport();
  return copies;
}

// Staying in the same account is allowed even for a recurring entry, since that test comes first.
// Otherwise an entry with a recurring rule may not move, nor may one whose own transfer partner,
// or that of a split, lies in the target account, because both sides of the transfer would then
// share an account.
bool KvCTransactionsManager::isChangeAccountAllowedToForEntry(KvCDAccount* account,
                                                              KvCDEntry* entry) {
  if (!account || !entry) return false;
  if (accountOf(entry) == account) return true;
  if (entry->recurring_rule()) return false;
  if (entry->transfer_entry() && accountOf(entry->transfer_entry()) == account) return false;
  for (KvCDSplitEntry* split : entry->splits())
    if (split->transfer_entry() && accountOf(split->transfer_entry()) == account) return false;
  return true;
}

// Detaches the entry and drops the day if it was the last one on it. No balance is adjusted here,
// so the caller has to take the amount out first, as the deletion does by setting it to zero.
void KvCTransactionsManager::removeEntryFromDay(KvCDEntry* entry) {
  KvCDDayBalance* day = entry->day_balance();
  if (!day) return;
  entry->setDay_balance(nullptr);
  if (day->countOfEntries() == 0) dropEmptyDay(day);
}

// Moves an entry to another account on the same date: its amount is taken out of the old day and
// account, then the entry is placed in the new account. Returns true without changes when it is
// already there.
bool KvCTransactionsManager::changeAccountToForEntry(KvCDAccount* account, KvCDEntry* entry) {
  if (!isChangeAccountAllowedToForEntry(account, entry)) return false;
  KvCDDayBalance* old = entry->day_balance();
  KvCDAccount* oldAccount = old ? old->account() : nullptr;
  if (oldAccount == account) return true;
  // The date is read now because the old day may be dropped further down. An entry without a day
  // is placed on today.
  const QDateTime date = old ? old->date() : KvHelper::actual_Kv_date();
  const kvp::Decimal amount = V::orZero(V::stored(entry, QStringLiteral("amount")));
  // What the old account has to be corrected by: an active entry of -30 gives +30, while an
  // inactive one gives zero because it does not count in the balance.
  const kvp::Decimal difference = entry->is_active() ? amount.negated() : kvp::Decimal::zero();
  // Detached before the day's entries are counted below; otherwise the day would still count this
  // entry and would not be found empty.
  entry->setDay_balance(nullptr);
  beginBatchImport();
  const bool newImport = entry->isNewImport();
  if (oldAccount && old) {
    updateDayBalanceWithDifferenceAmount(old, difference);
    if (old->countOfEntries() == 0) dropEmptyDay(old);
    // Entries dated after the end of today do not change the old account's balance; only their day
    // balance is corrected.
    if (!(date > KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date())))
      updateBalanceDiffForAccount(difference, oldAccount);
    if (newImport) newTransactionsCountChangedForAccount(oldAccount);
  }
  const kvp::Decimal placed =
      setDateForTransactionOnAccountChangedDate(date, entry, account, nullptr);
  if (entry->is_active() && !placed.isNaN()) updateBalanceDiffForAccount(placed, account);
  if (newImport) newTransactionsCountChangedForAccount(account);
  endBatchImport();
  guiUpdateTransactionList();
  return true;
}

// Deletes entries and splits in two passes: first it collects everything affected while the
// objects are still readable, then it deletes the splits before the entries. The mode is passed on
// to the removal of transfers. An empty list counts as success.
bool KvCTransactionsManager::deleteTransactionsOrSplitsDeleteTransferPartner(
    const QList<KvCDBasisEntry*>& objects, quint64 mode) {
  if (objects.isEmpty()) return true;
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  QList<KvCDAccount*> accounts;
  QList<KvCDCategory*> categories;
  for (KvCDBasisEntry* object : objects) {
    if (!object || object->isDeleted()) continue;
    // Categories and accounts are gathered now, since these relations may no longer be readable
    // once the objects are deleted; they are needed for the updates at the end.
    if (KvCDCategory* category = object->category())
      if (!categories.contains(category)) categories.append(category);
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
      if (entries.contains(entry)) continue;
      entries.append(entry);
      // An entry takes its splits along. The contains check matters when a split was also listed
      // by itself.
      for (KvCDSplitEntry* split : entry->splits())
        if (!splits.contains(split)) splits.append(split);
    } else if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) {
      if (!splits.contains(split)) splits.append(split);
    }
    if (KvCDAccount* account = accountOf(object))
      if (!accounts.contains(account)) accounts.append(account);
  }
  bool result = true;
  beginBatchImport();
  QList<KvCDEntry*> lostSplits;
  for (KvCDSplitEntry* split : splits) {
    // A partner deleted earlier in this call (both sides of a transfer in the list) is skipped.
    if (split->isDeleted()) continue;
    KvCDEntry* entry = split->entry();
    // Notes entries that survive but lose a split, as they need a GUI update of their own.
    if (entry && !entries.contains(entry) && !lostSplits.contains(entry)) lostSplits.append(entry);
    if (split->transfer_entry()) removeTransferForEntryDeleteTransferPartner(split, mode);
    // Checked again because removing the transfer may have deleted this very object.
    if (split->isDeleted()) continue;
    split->setEntry(nullptr);
    deleteObject(split);
    forgetInBatch(split);
  }
  for (KvCDEntry* entry : entries) {
    if (entry->isDeleted()) continue;
    if (!entry->calendar_event_uid().isEmpty()) deleteCalendarReminderForTransaction(entry);
    // The transfer is undone before the amount goes to zero, since the call below is told to
    // update a transfer partner too.
    if (entry->transfer_entry()) removeTransferForEntryDeleteTransferPartner(entry, mode);
    if (entry->isDeleted()) continue;
    if (entry->day_balance()) {
      // Setting the amount to zero takes it out of the balances before the entry leaves its day. A
      // NaN result makes the return value false, yet the entry is still deleted.
      if (internalChangeAmountToForTransactionUpdateTransferPartner(kvp::Decimal::zero(), entry,
                                                                    true)
              .isNaN())
        result = false;
      removeEntryFromDay(entry);
    }
    deleteObject(entry);
    forgetInBatch(entry);
  }
  for (KvCDAccount* account : accounts) {
    m_affectedAccounts.insert(account);
    newTransactionsCountChangedForAccount(account);
  }
  endBatchImport();
  // Lets the context settle the deletions before the GUI is told to read the lists again.
  if (kvp::ManagedObjectContext* context = managedObjectContext()) context->processPendingChanges();
  if (!lostSplits.isEmpty()) guiUpdateSplitsDeletedForEntries(lostSplits);
  guiUpdateTransactionsDeleted(accounts);
  for (KvCDCategory* category : categories)
    services()->guiUpdateCategoryKeyPath(category, QStringLiteral("entries"));
  return result;
}

// A null entry counts as already gone and returns true, unlike in the RespectingRecurringRule
// variants, which return false for null.
bool KvCTransactionsManager::deleteTransactionDeleteTransferPartner(KvCDEntry* entry,
                                                                    quint64 mode) {
  if (!entry) return true;
  return deleteTransactionsOrSplitsDeleteTransferPartner({entry}, mode);
}

bool KvCTransactionsManager::deleteSplitDeleteTransferPartner(KvCDSplitEntry* split, quint64 mode) {
  if (!split) return true;
  return deleteTransactionsOrSplitsDeleteTransferPartner({split}, mode);
}

// With a recurring rule, true means that the question was put to the user, not that the entry has
// been deleted.
bool KvCTransactionsManager::deleteTransactionRespectingRecurringRuleDeleteTransferPartner(
    KvCDEntry* entry, quint64 mode) {
  if (!entry) return false;
  if (entry->recurring_rule()) {
    askRecurringDeleteQuestionForTransactionDeleteTransferPartner(entry, mode);
    return true;
  }
  return deleteTransactionDeleteTransferPartner(entry, mode);
}

bool KvCTransactionsManager::deleteSplitRespectingRecurringRuleDeleteTransferPartner(
    KvCDSplitEntry* split, quint64 mode) {
  if (!split) return false;
  // The rule belongs to the entry, so a split is checked through its parent; a split without a
  // parent is deleted directly.
  if (split->entry() && split->entry()->recurring_rule()) {
    askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner(split, mode);
    return true;
  }
  return deleteSplitDeleteTransferPartner(split, mode);
}

// ---- Day-balance values.

bool KvCTransactionsManager::changeOnlineEndBalanceForDayBalance(const kvp::Decimal& balance,
                                                                 KvCDDayBalance* dayBalance) {
  if (!dayBalance) return false;
  const kvp::Decimal current = V::stored(dayBalance, QStringLiteral("online_end_balance"));
  // NaN means no balance, so presence is compared first and the numbers only if both exist. None
  // to 100 is stored, 100 to 100 is not, and none to none is not either.
  if (current.isNaN() != balance.isNaN() || (!current.isNaN() && current != balance)) {
    dayBalance->setOnline_end_balance(balance);
    m_dayBalancesToUpdateInGui.insert(dayBalance);
  }
  // Outside a batch the collected days are shown at once; inside one they wait in
  // m_dayBalancesToUpdateInGui.
  if (!isBatchImportActive()) guiUpdateForOutstandingDayBalances();
  return true;
}

bool KvCTransactionsManager::changeOnlineEntriesCountForDayBalance(std::optional<qint64> count,
                                                                   KvCDDayBalance* dayBalance) {
  if (!dayBalance) return false;
  const QVariant current = dayBalance->valueForKey(QStringLiteral("online_entries_count"));
  // A missing value converts to 0, so without the isNull test a first count of 0 would look
  // unchanged and not be stored.
  if (!count || current.isNull() || current.toLongLong() != *count) {
    dayBalance->setStampedValueForKey(count ? QVariant(*count) : QVariant(),
                                      QStringLiteral("online_entries_count"));
    m_dayBalancesToUpdateInGui.insert(dayBalance);
  }
  if (!isBatchImportActive()) guiUpdateForOutstandingDayBalances();
  return true;
}

// Replaces the whole dictionary, with nullopt meaning none. No comparison is made, so the day is
// marked for update even if the content is the same.
bool KvCTransactionsManager::changePrefsDictForDayBalance(const std::optional<QVariantMap>& prefs,
                                                          KvCDDayBalance* dayBalance) {
  if (!dayBalance) return false;
  dayBalance->setPrefsDictionary(prefs);
  m_dayBalancesToUpdateInGui.insert(dayBalance);
  if (!isBatchImportActive()) guiUpdateForOutstandingDayBalances();
  return true;
}

bool KvCTransactionsManager::resetAllDayBalanceWarningsForAccount(KvCDAccount* account) {
  if (!account) return false;
  for (KvCDDayBalance* day : account->day_balances()) {
    if (day->isDeleted() || day->prefs_data().isEmpty()) continue;
    for (const QString& key :
         {QStringLiteral("ignoreCountWarning"), QStringLiteral("ignoreBalanceWarning")}) {
      // Read anew for each key because the previous round may have changed it. With both keys and
      // nothing else, the first round leaves one key and the second finds size 1 and clears the
      // dictionary altogether, so no empty map is stored.
      const auto prefs = day->prefsDictionary();
      if (!prefs || !prefs->contains(key)) continue;
      if (prefs->size() == 1) {
        changePrefsDictForDayBalance(std::nullopt, day);
      } else {
        QVariantMap copy = *prefs;
        copy.remove(key);
        changePrefsDictForDayBalance(copy, day);
      }
    }
  }
  return true;
}

// ---- Overview queries.

std::optional<QList<KvCDAccount*>> KvCTransactionsManager::relevantAccounts() const {
  // Accounts not marked as old. An empty list means there are none, nullopt that the context is
  // missing or the fetch failed; the callers below treat both alike.
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("old_account == NO")));
  kvp::StoreError error;
  const auto found = context->executeFetchRequest(request, &error);
  if (!found) {
    qWarning().noquote()
        << QStringLiteral("error fetching relevant accounts: %1").arg(error.description());
    return std::nullopt;
  }
  QList<KvCDAccount*> accounts;
  for (kvp::ManagedObject* object : *found)
    if (auto* account = dynamic_cast<KvCDAccount*>(object)) accounts.append(account);
  return accounts;
}

namespace {

// The condition is put directly in front of the date test, so it must be empty or end in " AND ".
// The range includes from and excludes to. Finding nothing gives nullopt, just like a failed
// fetch, which is logged in addition.
std::optional<QSet<KvCDEntry*>> entriesBetween(kvp::ManagedObjectContext* context,
                                               const QString& condition, const QDateTime& from,
                                               const QDateTime& to,
                                               const QList<KvCDAccount*>& accounts,
                                               const QString& logFormat) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setPredicate(kvp::Predicate::format(
      condition +
          QStringLiteral(
              "day_balance.date >= %@ AND day_balance.date < %@ AND (day_balance.account IN %@)"),
      from, to, accounts));
  kvp::StoreError error;
  const auto found = context->executeFetchRequest(request, &error);
  if (!found) {
    qWarning().noquote() << logFormat.arg(error.description());
    return std::nullopt;
  }
  QSet<KvCDEntry*> entries;
  for (kvp::ManagedObject* object : *found)
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) entries.insert(entry);
  if (entries.isEmpty()) return std::nullopt;
  return entries;
}

}  // namespace

// Entries passing the flag test from 90 days back to 3 days ahead. On 15 June that is from the
// start of 17 March to the end of 18 June.
std::optional<QSet<KvCDEntry*>> KvCTransactionsManager::newestTransactions() const {
  const auto accounts = relevantAccounts();
  if (!accounts || accounts->isEmpty()) return std::nullopt;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime today = KvHelper::actual_Kv_date();
  return entriesBetween(managedObjectContext(), QStringLiteral("flag >= 10 AND "),
                        helper->getFirstDayTimeOfDay(helper->subOneDayRecurrences(today, 90)),
                        helper->getLastDayTimeOfDay(helper->addOneDayRecurrences(today, 3)),
                        *accounts, QStringLiteral("error fetching newest transactions: %1"));
}

std::optional<QSet<KvCDEntry*>> KvCTransactionsManager::currentTransactionsOfLastXDays(
    quint64 days) const {
  if (days == 0) return std::nullopt;
  const auto accounts = relevantAccounts();
  if (!accounts || accounts->isEmpty()) return std::nullopt;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime today = KvHelper::actual_Kv_date();
  // arg fills the lowest-numbered marker, so the days go into %1 here and %2 is left for the error
  // text that entriesBetween adds. With 7 days the format passed on reads "last 7 days: %2".
  return entriesBetween(
      managedObjectContext(), QString(),
      helper->getFirstDayTimeOfDay(helper->subOneDayRecurrences(today, days)),
      helper->getLastDayTimeOfDay(helper->addOneDayRecurrences(today, 3)), *accounts,
      QStringLiteral("error fetching transactions of last %1 days: %2").arg(days));
}
