// Changing entries and splits: plain attributes, flags, amounts, dates and activity.
#include "KvCTransactionsManager.h"

#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCLedgerValues.h"
#include "KvCNumberFormatter.h"

using V = KvCLedgerValues;

namespace {

// The currency a typed amount lands in: the account's of the entries and splits. Where they
// are in several currencies, a currency word names none of them (ISO's "XXX", no currency).
template <typename Item>
KvCAmountCharacters::LandingCurrency landingCurrencyOf(const QList<Item*>& items) {
  // A null code means that no item has been read yet. Once the first item is read, code is
  // non-null even if that item has no account, so an item without a currency followed by one in
  // EUR counts as mixed.
  QString code;
  for (const Item* item : items) {
    // A null item or one without an account takes part with a null currency instead of being
    // skipped.
    const KvCDAccount* account = item ? item->account() : nullptr;
    const QString currency = account ? account->currency() : QString();
    if (!code.isNull() && currency != code) return {QStringLiteral("XXX"), QString()};
    // The null currency is swapped for a non-null string so that the test above still compares the
    // next item against it.
    code = currency.isNull() ? QStringLiteral("") : currency;
  }
  // With an empty list code is still null here, and the currency manager gets that null code.
  return KvCCurrencyManager::landingCurrencyForIsoCode(code);
}

// Wraps a single entry or split in a list, so both forms follow the same rules.
template <typename Item>
KvCAmountCharacters::LandingCurrency landingCurrencyOf(Item* item) {
  return landingCurrencyOf(QList<Item*>{item});
}

// Collects the accounts in the order they are first met, each once, and drops objects that have no
// account. Callers use the result to refresh budgets per account rather than per entry.
QList<KvCDAccount*> accountsOf(const QList<KvCDBasisEntry*>& objects) {
  QList<KvCDAccount*> accounts;
  for (KvCDBasisEntry* object : objects)
    if (KvCDAccount* account = KvCTransactionsManager::accountOf(object))
      if (!accounts.contains(account)) accounts.append(account);
  return accounts;
}

}  // namespace

// Gives the amount as it counts in the account, not as it is stored. A split storing 20 under an
// entry of -50 gives -20, while the same split under an entry of 50 gives 20. A null object or an
// unset amount gives NaN, so callers have to test for it before calculating.
kvp::Decimal KvCTransactionsManager::signedValue(const KvCDBasisEntry* object) {
  if (!object) return kvp::Decimal::notANumber();
  const kvp::Decimal amount = V::stored(object, QStringLiteral("amount"));
  return !amount.isNaN() && splitCountsAgainstItsStoredSign(object) ? amount.negated() : amount;
}

// True only for a split whose entry has a negative amount. Whole entries, splits without an entry
// and splits of an entry with no amount yet all keep their stored sign.
bool KvCTransactionsManager::splitCountsAgainstItsStoredSign(const KvCDBasisEntry* object) {
  const auto* split = dynamic_cast<const KvCDSplitEntry*>(object);
  const KvCDEntry* entry = split ? split->entry() : nullptr;
  return entry && V::orZero(V::stored(entry, QStringLiteral("amount"))).isNegative();
}

// An entry reaches its account through its day balance, and a split goes through its entry first.
// The result is null as soon as one link of that chain is missing, so callers must check it.
KvCDAccount* KvCTransactionsManager::accountOf(const KvCDBasisEntry* object) {
  if (const auto* entry = dynamic_cast<const KvCDEntry*>(object))
    return entry->day_balance() ? entry->day_balance()->account() : nullptr;
  if (const auto* split = dynamic_cast<const KvCDSplitEntry*>(object))
    return split->entry() ? accountOf(split->entry()) : nullptr;
  return nullptr;
}

// Common last step of the simple setters, called once the new values are in the objects. The
// analyses flag asks for reports and budgets to be refreshed too, and tagBudgets picks the budget
// update that also takes tags into account; it has no effect without analyses.
void KvCTransactionsManager::notifyOrRecord(const QList<KvCDBasisEntry*>& objects,
                                            const QString& keyPath, bool analyses,
                                            bool tagBudgets) {
  // During a batch import the objects are only recorded. The key path, the reports and the budgets
  // are left alone here, so a long run does not refresh them for each object.
  if (isBatchImportActive()) {
    for (KvCDBasisEntry* object : objects) addEntryAsBatchChanged(object);
    return;
  }
  if (analyses) {
    cleanUpReports();
    // Objects without an account yield no accounts here, and then the budget update is skipped,
    // but the interface is still told about the change below.
    const QList<KvCDAccount*> accounts = accountsOf(objects);
    if (!accounts.isEmpty()) {
      if (tagBudgets)
        services()->updateBudgetsWithTagsAndRelationsToAccounts(accounts);
      else
        services()->updateBudgetsWithRelationsToAccounts(accounts);
    }
  }
  guiUpdateTransactionsKeyPath(objects, keyPath);
}

// ---- Plain attributes.

bool KvCTransactionsManager::changeValutaDateToForTransaction(const QDateTime& date,
                                                              KvCDEntry* entry) {
  // The value date is set on this entry alone. Unlike the booking date, it is not carried over to
  // the other side of a transfer and moves no balance.
  if (!entry) return false;
  entry->setValuta_date(date);
  notifyOrRecord({entry}, QStringLiteral("valuta_date"), false);
  return true;
}

bool KvCTransactionsManager::changeKindForTransaction(const QString& kind, KvCDBasisEntry* object) {
  if (!object) return false;
  object->setKind(kind);
  notifyOrRecord({object}, QStringLiteral("kind"), false);
  return true;
}

// The split variants from here to the category one add no rules of their own: a split is a basis
// entry, so the general method does the work, including the rejection of null.
bool KvCTransactionsManager::changeKindForSplit(const QString& kind, KvCDSplitEntry* split) {
  return changeKindForTransaction(kind, split);
}

bool KvCTransactionsManager::changeCommentForSplit(const QString& comment, KvCDSplitEntry* split) {
  return changeCommentForTransaction(comment, split);
}

bool KvCTransactionsManager::changeCheckNumberForSplit(const QString& number,
                                                       KvCDSplitEntry* split) {
  return changeCheckNumberForTransaction(number, split);
}

bool KvCTransactionsManager::changeTagsForSplit(const QString& tags, KvCDSplitEntry* split) {
  return changeTagsForTransaction(tags, split);
}

bool KvCTransactionsManager::setTitleForSplit(const QString& title, KvCDSplitEntry* split) {
  return setTitleForTransaction(title, split);
}

bool KvCTransactionsManager::changeCategoryToForSplit(KvCDCategory* category,
                                                      KvCDSplitEntry* split) {
  return changeCategoryToForTransaction(category, split);
}

bool KvCTransactionsManager::changeCommentForTransaction(const QString& comment,
                                                         KvCDBasisEntry* object) {
  return changeCommentForTransactionsAndSplits(comment, {object});
}

// The whole list is checked before the first object is written, so a single null makes the call
// fail with no comment changed. The single-object variant relies on this check for its own null
// test.
bool KvCTransactionsManager::changeCommentForTransactionsAndSplits(
    const QString& comment, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  for (KvCDBasisEntry* object : objects) object->setComment(comment);
  notifyOrRecord(objects, QStringLiteral("comment"), false);
  return true;
}

bool KvCTransactionsManager::changeCheckNumberForTransaction(const QString& number,
                                                             KvCDBasisEntry* object) {
  return changeCheckNumberForTransactionsAndSplits(number, {object});
}

bool KvCTransactionsManager::changeCheckNumberForTransactionsAndSplits(
    const QString& number, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  for (KvCDBasisEntry* object : objects) object->setCheck_number(number);
  notifyOrRecord(objects, QStringLiteral("check_number"), false);
  return true;
}

bool KvCTransactionsManager::changeTagsForTransaction(const QString& tags, KvCDBasisEntry* object) {
  return changeTagsForTransactionsAndSplits(tags, {object});
}

bool KvCTransactionsManager::changeTagsForTransactionsAndSplits(
    const QString& tags, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  for (KvCDBasisEntry* object : objects) object->setTags(tags);
  // Tags are the one plain text attribute here that asks for the analyses, and for the budget
  // update that looks at tags, because budgets can depend on them.
  notifyOrRecord(objects, QStringLiteral("tags"), true, true);
  return true;
}

bool KvCTransactionsManager::setTitleForTransaction(const QString& title, KvCDBasisEntry* object) {
  return setTitleForTransactionsAndSplits(title, {object});
}

// Sets the title and also fills in the other side of a transfer, but only where that side has no
// title yet. A partner that already has its own title keeps it.
bool KvCTransactionsManager::setTitleForTransactionsAndSplits(
    const QString& title, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  QList<KvCDBasisEntry*> partners;
  for (KvCDBasisEntry* object : objects) {
    object->setTitle(title);
    // Only whole entries can carry a calendar event here. The reminder is updated after setTitle,
    // so that it can pick up the new title.
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      if (!entry->calendar_event_uid().isEmpty())
        updateCalendarReminderForEntryForKeyPath(entry, QStringLiteral("title"));
    KvCDBasisEntry* partner = object->transfer_entry();
    if (partner && partner->title().isEmpty()) {
      partner->setTitle(title);
      // Partners are gathered separately because they were changed without being in the caller's
      // list, and they have to be recorded or announced as well.
      if (!partners.contains(partner)) partners.append(partner);
    }
  }
  // The batch case is handled here rather than through notifyOrRecord, since the partners need
  // recording along with the objects.
  if (isBatchImportActive()) {
    for (KvCDBasisEntry* object : objects + partners) addEntryAsBatchChanged(object);
    return true;
  }
  // For one object, both sides of the transfer go out in a single update. For several, the
  // partners follow in a second update of their own, and only if there are any.
  if (objects.size() == 1) {
    guiUpdateTransactionsKeyPath(objects + partners, QStringLiteral("title"));
  } else {
    guiUpdateTransactionsKeyPath(objects, QStringLiteral("title"));
    if (!partners.isEmpty()) guiUpdateTransactionsKeyPath(partners, QStringLiteral("title"));
  }
  return true;
}

bool KvCTransactionsManager::changeCategoryToForTransaction(KvCDCategory* category,
                                                            KvCDBasisEntry* object) {
  if (!object) return false;
  return changeCategoryToForTransactionsAndSplits(category, {object});
}

// A null category is valid and clears the assignment. Objects that already have the category are
// skipped, and if that is true of all of them the call succeeds without any refresh.
bool KvCTransactionsManager::changeCategoryToForTransactionsAndSplits(
    KvCDCategory* category, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  QList<KvCDCategory*> oldCategories;
  QList<KvCDBasisEntry*> changed;
  for (KvCDBasisEntry* object : objects) {
    KvCDCategory* old = object->category();
    if (old == category) continue;
    // The old category must be noted before setCategory replaces it, as it is needed below to
    // refresh the list of entries it has lost.
    if (old && !oldCategories.contains(old)) oldCategories.append(old);
    object->setCategory(category);
    changed.append(object);
  }
  if (changed.isEmpty()) return true;
  // Once one object has changed, the whole list is passed on, including those that had the
  // category before. With a single object both lists are the same.
  notifyOrRecord(objects.size() == 1 ? changed : objects, QStringLiteral("category"), true);
  // Each former category is refreshed once, however many objects left it, and then the new one.
  // These calls are also made during a batch import.
  for (KvCDCategory* old : oldCategories)
    services()->guiUpdateCategoryKeyPath(old, QStringLiteral("entries"));
  if (category) services()->guiUpdateCategoryKeyPath(category, QStringLiteral("entries"));
  return true;
}

bool KvCTransactionsManager::changeReconcileStateToForTransaction(qint64 state,
                                                                  KvCDBasisEntry* object) {
  if (!object) return false;
  return changeReconcileStateToForTransactions(state, {object});
}

bool KvCTransactionsManager::changeReconcileStateToForTransactions(
    qint64 state, const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty() || objects.contains(nullptr)) return false;
  QList<KvCDBasisEntry*> changed;
  for (KvCDBasisEntry* object : objects) {
    // An unset state is not treated as equal, even if reconcile_state() returns the requested
    // number. It is written anyway, so that the state is really stored afterwards.
    if (!object->valueForKey(QStringLiteral("reconcile_state")).isNull() &&
        object->reconcile_state() == state)
      continue;
    object->setReconcile_state(state);
    changed.append(object);
  }
  if (changed.isEmpty()) return true;
  // A batch records only the objects that were written, whereas the direct update names the full
  // list that was passed in.
  if (isBatchImportActive())
    notifyOrRecord(changed, QStringLiteral("reconcile_state"), false);
  else
    guiUpdateTransactionsKeyPath(objects, QStringLiteral("reconcile_state"));
  return true;
}

// The flag holds two things: its last digit is the colour and the tens are the mark for a new
// import. Only the colour is replaced, so flag 13 with colour 5 becomes 15. The colour has to be 0
// to 9, since a larger one would run into the tens.
bool KvCTransactionsManager::setFlagColorToForTransaction(qint64 color, KvCDEntry* entry) {
  if (!entry) return false;
  const qint64 flag = entry->flag();
  if (flag % 10 == color) return true;
  entry->setFlag((flag / 10) * 10 + color);
  notifyOrRecord({entry}, QStringLiteral("flag"), false);
  return true;
}

bool KvCTransactionsManager::setFlagColorToForTransactions(qint64 color,
                                                           const QList<KvCDBasisEntry*>& objects) {
  if (objects.isEmpty()) return false;
  QList<KvCDBasisEntry*> changed;
  for (KvCDBasisEntry* object : objects) {
    auto* entry = dynamic_cast<KvCDEntry*>(object);
    // Splits and null pointers fail the cast and are passed over, so a mixed selection can be
    // handed in. If nothing is left to change, the method still returns true.
    if (!entry || entry->flag() % 10 == color) continue;
    entry->setFlag((entry->flag() / 10) * 10 + color);
    changed.append(entry);
  }
  if (!changed.isEmpty()) notifyOrRecord(changed, QStringLiteral("flag"), false);
  return true;
}

bool KvCTransactionsManager::setFlagNewImportToForTransaction(bool mark, KvCDEntry* entry) {
  if (!entry) return false;
  const qint64 flag = entry->flag();
  // Any tens count as marked, so setting the mark on 13 changes nothing. Otherwise the colour
  // digit is kept: 3 becomes 13 when marked, and 13 becomes 3 when the mark is removed.
  if ((flag / 10 > 0) == mark) return true;
  entry->setFlag(flag % 10 + (mark ? 10 : 0));
  // The account's count of new transactions depends on this mark, so it is told after the flag is
  // stored and only when the mark really changed.
  newTransactionsCountChangedForAccount(accountOf(entry));
  notifyOrRecord({entry}, QStringLiteral("flag"), false);
  return true;
}

// ---- Amounts.

kvp::Decimal KvCTransactionsManager::exchangeRateForCurrencyACurrencyB(const QDateTime& date,
                                                                       const QString& currencyA,
                                                                       const QString& currencyB) {
  KvCLedgerServicesInterface* s = services();
  // Without a valid date, a rate manager or two known currencies, the amount is carried over one
  // to one.
  if (!date.isValid() || !s->hasExchangeRateManager()) return kvp::Decimal::one();
  const QString a = s->currencyIsoCodeForCode(currencyA);
  const QString b = s->currencyIsoCodeForCode(currencyB);
  if (a.isEmpty() || b.isEmpty()) return kvp::Decimal::one();
  const kvp::Decimal rate = s->exchangeRateForDayFromTo(date, a, b);
  // A missing rate for two known currencies is handled differently from the cases above: it gives
  // zero, so a partner amount calculated with it becomes zero instead of an unconverted figure.
  return rate.isNaN() ? kvp::Decimal::zero() : rate;
}

void KvCTransactionsManager::setPartnerSignedValue(KvCDBasisEntry* partner,
                                                   const kvp::Decimal& value) {
  // The value is given as it should count in the partner's account. An entry stores it as it is.
  // The false passed on in both branches keeps the partner from writing back to the side that
  // started the change.
  if (auto* entry = dynamic_cast<KvCDEntry*>(partner)) {
    internalChangeAmountToForTransactionUpdateTransferPartner(value, entry, false);
  } else if (auto* split = dynamic_cast<KvCDSplitEntry*>(partner)) {
    // A split stores its amount relative to its entry's sign.
    const bool negativeEntry =
        split->entry() &&
        V::orZero(V::stored(split->entry(), QStringLiteral("amount"))).isNegative();
    // To make a split of an entry of -100 count as 30, -30 is stored; signedValue turns it back
    // into 30.
    internalChangeAmountToForSplitUpdateTransferPartner(negativeEntry ? value.negated() : value,
                                                        split, false);
  }
}

// Stores an entry's amount and carries the change through splits, day balance, transfer partner
// and account. It returns how much the account's balance up to today moved, zero if it did not,
// and NaN if the change could not be completed. Reports and budgets are left to the callers.
// updatePartner is false when the call comes from the other side of the transfer, which stops the
// two sides from calling each other endlessly.
kvp::Decimal KvCTransactionsManager::internalChangeAmountToForTransactionUpdateTransferPartner(
    const kvp::Decimal& amount, KvCDEntry* entry, bool updatePartner) {
  if (amount.isNaN() || !entry) return kvp::Decimal::notANumber();
  const kvp::Decimal old = V::stored(entry, QStringLiteral("amount"));
  const kvp::Decimal updated = V::cents(amount);
  // The comparison uses the value after V::cents, which is the one that gets stored. An unset old
  // amount never counts as equal, so a first amount of zero is written too.
  if (!old.isNaN() && old == updated) return kvp::Decimal::zero();
  entry->setAmount(updated);

  QList<KvCDBasisEntry*> changedSplits;
  const bool oldNegative = !old.isNaN() && old.isNegative();
  // Splits are stored relative to the entry's sign, so a change of that sign reverses what they
  // count for although their stored amounts stay. Entries on the other side of such splits must be
  // reversed as well. If an entry of -100 with a split of 40 becomes 100, the split now counts as
  // 40 instead of -40, and its partner goes from 40 to -40.
  if (entry->countOfSplits() > 0 && oldNegative != updated.isNegative()) {
    for (KvCDSplitEntry* split : entry->splits()) {
      if (auto* partner = dynamic_cast<KvCDEntry*>(split->transfer_entry())) {
        const kvp::Decimal partnerAmount = V::stored(partner, QStringLiteral("amount"));
        if (!partnerAmount.isNaN())
          internalChangeAmountToForTransactionUpdateTransferPartner(partnerAmount.negated(),
                                                                    partner, false);
        // The split is listed as changed although its stored amount is the same, because its
        // effective value has turned round.
        changedSplits.append(split);
      }
    }
  }
  if (!entry->calendar_event_uid().isEmpty())
    updateCalendarReminderForEntryForKeyPath(entry, QStringLiteral("amount"));

  KvCDDayBalance* day = entry->day_balance();
  // The amount is already stored at this point. Without a day there is no balance to move, so the
  // partner and the notifications are skipped and the caller gets NaN.
  if (!day) return kvp::Decimal::notANumber();
  kvp::Decimal result = kvp::Decimal::zero();
  // An inactive entry does not count in the balances, so its amount can change with a result of
  // zero. For an active one the day moves by the difference: from -30 to -50 it is -20.
  if (entry->is_active()) {
    const kvp::Decimal difference = V::sub(updated, old);
    if (!difference.isZero()) updateDayBalanceWithDifferenceAmount(day, difference);
    result = difference;
  }
  // A day in the future has its own day balance adjusted above, but it must not move the account's
  // balance as of today, so the result is reset to zero.
  if (day->date() > endOfToday()) result = kvp::Decimal::zero();

  KvCDBasisEntry* partner = entry->transfer_entry();
  if (updatePartner && partner) {
    const QString currencyA = day->account() ? day->account()->currency() : QString();
    KvCDAccount* partnerAccount = accountOf(partner);
    const QString currencyB = partnerAccount ? partnerAccount->currency() : QString();
    // A side without a known currency is treated as having the same one, which avoids a conversion
    // that has no basis.
    const bool sameCurrency = currencyA.isEmpty() || currencyB.isEmpty() || currencyA == currencyB;
    // Zero is the same in every currency, so it is settled before any question of rates.
    if (updated.isZero()) {
      setPartnerSignedValue(partner, kvp::Decimal::zero());
    } else if (sameCurrency) {
      // In one currency the partner is the exact mirror: -50 here gives 50 there.
      setPartnerSignedValue(partner, updated.negated());
    } else if (!V::orZero(old).isZero()) {
      // Across currencies an existing pair keeps the partner's own figure, and only a change of
      // sign is followed. With -100 here and 110 there, a new amount of -120 leaves 110 alone,
      // while 120 turns it into -110.
      if ((old.isNegative() && updated > kvp::Decimal::zero()) ||
          (old > kvp::Decimal::zero() && updated.isNegative())) {
        const kvp::Decimal partnerValue = signedValue(partner);
        if (!partnerValue.isNaN()) setPartnerSignedValue(partner, partnerValue.negated());
      }
    } else {
      // Only a first amount, where the old one was zero or unset, is converted with the rate of
      // the entry's day. An amount of 50 at a rate of 1.1 gives the partner -55.
      const kvp::Decimal rate =
          exchangeRateForCurrencyACurrencyB(day->date(), currencyA, currencyB);
      setPartnerSignedValue(partner, V::cents(updated * rate).negated());
    }
  }

  // The entry and the affected splits are recorded or announced here, after all balances have been
  // adjusted, so that readers of the update find finished figures.
  if (isBatchImportActive()) {
    addEntryAsBatchChanged(entry);
    for (KvCDBasisEntry* split : changedSplits) addEntryAsBatchChanged(split);
  } else {
    guiUpdateTransactionsKeyPath({entry}, QStringLiteral("amount"));
    if (!changedSplits.isEmpty())
      guiUpdateTransactionsKeyPath(changedSplits, QStringLiteral("amount"));
    guiUpdateForOutstandingDayBalances();
  }
  // The account receives the difference in a batch import too; only the notifications above are
  // put off.
  updateBalanceDiffForAccount(result, day->account());
  return result;
}

// The amount is expected in the split's stored form, relative to its entry's sign. No day balance
// is touched for the split itself, since its entry's amount already counts there. Only a partner
// that is a whole entry is kept in step.
bool KvCTransactionsManager::internalChangeAmountToForSplitUpdateTransferPartner(
    const kvp::Decimal& amount, KvCDSplitEntry* split, bool updatePartner) {
  if (amount.isNaN() || !split) return false;
  const kvp::Decimal old = V::stored(split, QStringLiteral("amount"));
  if (!old.isNaN() && old == amount) return true;
  split->setAmount(amount);
  auto* partner = dynamic_cast<KvCDEntry*>(split->transfer_entry());
  if (updatePartner && partner) {
    KvCDAccount* own = accountOf(split);
    KvCDAccount* other = accountOf(partner);
    const QString currencyA = own ? own->currency() : QString();
    const QString currencyB = other ? other->currency() : QString();
    const bool sameCurrency = currencyA.isEmpty() || currencyB.isEmpty() || currencyA == currencyB;
    if (amount.isZero()) {
      internalChangeAmountToForTransactionUpdateTransferPartner(kvp::Decimal::zero(), partner,
                                                                false);
    } else if (sameCurrency) {
      // signedValue reads the split after setAmount, so it already reflects the new amount. A
      // split of 40 in an entry of -100 counts as -40, and the partner receives 40.
      internalChangeAmountToForTransactionUpdateTransferPartner(signedValue(split).negated(),
                                                                partner, false);
    } else if (!V::orZero(old).isZero()) {
      // As with whole entries, a partner in another currency keeps its figure and only follows a
      // change of sign.
      if ((old.isNegative() && amount > kvp::Decimal::zero()) ||
          (old > kvp::Decimal::zero() && amount.isNegative())) {
        const kvp::Decimal partnerAmount = V::stored(partner, QStringLiteral("amount"));
        if (!partnerAmount.isNaN())
          internalChangeAmountToForTransactionUpdateTransferPartner(partnerAmount.negated(),
                                                                    partner, false);
      }
    } else {
      // The rate is that of the entry's date. Without an entry the date is invalid and the rate
      // falls back to one.
      const QDateTime date = split->entry() ? split->entry()->date() : QDateTime();
      const kvp::Decimal rate = exchangeRateForCurrencyACurrencyB(date, currencyA, currencyB);
      // The conversion starts from the signed value, not the stored one: 40 under a negative entry
      // at a rate of 1.1 gives -44, and the partner gets 44.
      internalChangeAmountToForTransactionUpdateTransferPartner(
          V::cents(signedValue(split) * rate).negated(), partner, false);
    }
  }
  // Analyses are switched off here because changeAmountToForSplit refreshes them itself, and the
  // list variants run inside a batch.
  notifyOrRecord({split}, QStringLiteral("amount"), false);
  return true;
}

bool KvCTransactionsManager::changeAmountToForTransactionUpdateAnalyses(const kvp::Decimal& amount,
                                                                        KvCDEntry* entry,
                                                                        bool analyses) {
  const kvp::Decimal result =
      internalChangeAmountToForTransactionUpdateTransferPartner(amount, entry, true);
  // NaN means the change failed. A result of zero is still a success, for example for an inactive
  // or future entry, and refreshes the analyses as well.
  if (analyses && !result.isNaN() && !isBatchImportActive()) {
    cleanUpReports();
    updateBudgetsForAccounts(accountsOf({entry}));
  }
  return !result.isNaN();
}

bool KvCTransactionsManager::changeAmountToForSplit(const kvp::Decimal& amount,
                                                    KvCDSplitEntry* split) {
  const bool result = internalChangeAmountToForSplitUpdateTransferPartner(amount, split, true);
  if (result && !isBatchImportActive()) {
    cleanUpReports();
    updateBudgetsForAccounts(accountsOf({split}));
  }
  return result;
}

// Gives all entries the same amount inside one batch, so that they are recorded together instead
// of being announced one by one. beginBatchImport and endBatchImport must stay paired, so the loop
// has no early return.
bool KvCTransactionsManager::changeAmountToForTransactions(const kvp::Decimal& amount,
                                                           const QList<KvCDEntry*>& entries) {
  if (entries.isEmpty()) return false;
  bool all = true;
  beginBatchImport();
  // The call stands before "&& all" on purpose: the other way round, the first failure would stop
  // the remaining entries from being changed.
  for (KvCDEntry* entry : entries)
    all = changeAmountToForTransactionUpdateAnalyses(amount, entry, false) && all;
  endBatchImport();
  return all;
}

// The same stored amount is written to every split, so it counts as negative for those whose entry
// is negative.
bool KvCTransactionsManager::changeAmountToForSplits(const kvp::Decimal& amount,
                                                     const QList<KvCDSplitEntry*>& splits) {
  if (splits.isEmpty()) return false;
  bool all = true;
  beginBatchImport();
  for (KvCDSplitEntry* split : splits)
    all = internalChangeAmountToForSplitUpdateTransferPartner(amount, split, true) && all;
  endBatchImport();
  return all;
}

bool KvCTransactionsManager::changeAmountSignForTransactions(const QList<KvCDEntry*>& entries) {
  if (entries.isEmpty()) return false;
  bool all = true;
  beginBatchImport();
  for (KvCDEntry* entry : entries) {
    const kvp::Decimal amount =
        entry ? V::stored(entry, QStringLiteral("amount")) : kvp::Decimal::notANumber();
    // An entry that is null or has no amount has no sign to turn. It is skipped and does not make
    // the whole call fail.
    if (amount.isNaN()) continue;
    all = changeAmountToForTransactionUpdateAnalyses(amount.negated(), entry, false) && all;
  }
  endBatchImport();
  return all;
}

bool KvCTransactionsManager::changeAmountSignForSplits(const QList<KvCDSplitEntry*>& splits) {
  if (splits.isEmpty()) return false;
  bool all = true;
  beginBatchImport();
  for (KvCDSplitEntry* split : splits) {
    const kvp::Decimal amount =
        split ? V::stored(split, QStringLiteral("amount")) : kvp::Decimal::notANumber();
    if (amount.isNaN()) continue;
    // Negating the stored amount also reverses what the split counts for, whichever sign its entry
    // has.
    all = internalChangeAmountToForSplitUpdateTransferPartner(amount.negated(), split, true) && all;
  }
  endBatchImport();
  return all;
}

bool KvCTransactionsManager::changeAmountToStringValueForTransaction(const QString& text,
                                                                     KvCDEntry* entry) {
  // The text is read with the currency of the entry's account, and nothing is changed unless it
  // gives a number.
  if (text.isNull() || !entry) return false;
  const auto amount = KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(
      text, landingCurrencyOf(entry));
  if (!amount) return false;
  return changeAmountToForTransaction(*amount, entry);
}

bool KvCTransactionsManager::changeAmountToStringValueForSplit(const QString& text,
                                                               KvCDSplitEntry* split) {
  if (text.isNull() || !split) return false;
  const auto amount = KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(
      text, landingCurrencyOf(split));
  if (!amount) return false;
  return changeAmountToForSplit(*amount, split);
}

bool KvCTransactionsManager::changeAmountToStringValueForTransactions(
    const QString& text, const QList<KvCDEntry*>& entries) {
  if (text.isNull() || entries.isEmpty()) return false;
  // The text is parsed once for the whole selection, so all entries get the same number. The
  // currency comes from all of them together.
  const auto amount = KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(
      text, landingCurrencyOf(entries));
  if (!amount) return false;
  return changeAmountToForTransactions(*amount, entries);
}

bool KvCTransactionsManager::changeAmountToStringValueForSplits(
    const QString& text, const QList<KvCDSplitEntry*>& splits) {
  if (text.isNull() || splits.isEmpty()) return false;
  const auto amount = KvCNumberFormatter::standardNumberFormatter()->numberFromStringLandingIn(
      text, landingCurrencyOf(splits));
  if (!amount) return false;
  return changeAmountToForSplits(*amount, splits);
}

// ---- Dates and activity.

namespace {

// The entries with the other sides of their transfers that are whole entries (of the entry
// itself and of its splits), each once: both sides of a transfer keep one date. A partner that
// is a split stays, since moving it would move the other splits of its entry too.
QList<KvCDEntry*> withTransferPartners(const QList<KvCDEntry*>& entries) {
  // The given entries come first in their own order, then their partners. Null entries are dropped
  // by the cast.
  QList<KvCDEntry*> all;
  auto add = [&all](KvCDBasisEntry* object) {
    auto* entry = dynamic_cast<KvCDEntry*>(object);
    if (entry && !all.contains(entry)) all.append(entry);
  };
  for (KvCDEntry* entry : entries) add(entry);
  // The loop runs over the given entries and not over the growing list, so only direct partners
  // are added; the partners of those partners are not followed.
  for (KvCDEntry* entry : entries) {
    if (!entry) continue;
    add(entry->transfer_entry());
    for (KvCDSplitEntry* split : entry->splits()) add(split->transfer_entry());
  }
  return all;
}

}  // namespace

bool KvCTransactionsManager::changeDateToForTransaction(const QDateTime& date, KvCDEntry* entry) {
  // An entry without a day balance or account cannot be moved and is refused before anything is
  // changed.
  if (!entry || !entry->day_balance() || !entry->day_balance()->account()) return false;
  // As soon as a transfer partner has to move along, the list variant takes over, because more
  // than one account may then be affected. It does not call back here.
  if (withTransferPartners({entry}).size() > 1) return changeDateToForTransactions(date, {entry});
  KvCDAccount* account = entry->day_balance()->account();
  bool changed = false;
  const kvp::Decimal difference =
      setDateForTransactionOnAccountChangedDate(date, entry, account, &changed);
  if (difference.isNaN()) return false;
  // The difference is applied to the account before the test for a change, so the budgets and
  // reports below work with the new balance.
  applyToAccount(difference, account);
  if (!changed) return true;
  updateBudgetsForAccounts({account});
  cleanUpReports();
  guiUpdateTransactionsKeyPath({entry}, QStringLiteral("date"));
  return true;
}

// Moves the entries and their transfer partners to one date. The differences are added up per
// account and applied once at the end, so an account with many moved entries is adjusted a single
// time. An empty list returns true here.
bool KvCTransactionsManager::changeDateToForTransactions(const QDateTime& date,
                                                         const QList<KvCDEntry*>& entries) {
  bool result = true;
  bool anyChanged = false;
  QList<KvCDAccount*> accounts;
  QHash<KvCDAccount*, kvp::Decimal> sums;
  const QList<KvCDEntry*> moved = withTransferPartners(entries);
  for (KvCDEntry* entry : moved) {
    KvCDAccount* account = entry ? accountOf(entry) : nullptr;
    // Entries without an account are left where they are and do not count as a failure.
    if (!account) continue;
    bool changed = false;
    const kvp::Decimal difference =
        setDateForTransactionOnAccountChangedDate(date, entry, account, &changed);
    // A failed entry only lowers the result; the entries after it are still moved.
    if (difference.isNaN()) {
      result = false;
      continue;
    }
    anyChanged = anyChanged || changed;
    if (!accounts.contains(account)) accounts.append(account);
    if (!difference.isZero()) sums[account] = V::add(sums.value(account), difference);
  }
  // Accounts whose entries caused no difference have no sum and are not adjusted, but they still
  // take part in the budget update.
  for (KvCDAccount* account : accounts)
    if (sums.contains(account)) applyToAccount(sums.value(account), account);
  updateBudgetsForAccounts(accounts);
  cleanUpReports();
  if (anyChanged) {
    // If one date has changed, all entries of the extended list are announced, partners included.
    QList<KvCDBasisEntry*> objects(moved.cbegin(), moved.cend());
    guiUpdateTransactionsKeyPath(objects, QStringLiteral("date"));
  }
  return result;
}

bool KvCTransactionsManager::changeDateToStringValueForTransaction(const QString& text,
                                                                   KvCDEntry* entry) {
  // Empty or unreadable text is refused before any entry is touched, here and in the two methods
  // that follow.
  if (text.isEmpty() || !entry) return false;
  const QDateTime date = KvCDateFormatter::dateFromTypedText(text);
  if (!date.isValid()) return false;
  return changeDateToForTransaction(date, entry);
}

bool KvCTransactionsManager::changeDateToStringValueForTransactions(
    const QString& text, const QList<KvCDEntry*>& entries) {
  if (text.isEmpty() || entries.isEmpty()) return false;
  const QDateTime date = KvCDateFormatter::dateFromTypedText(text);
  if (!date.isValid()) return false;
  return changeDateToForTransactions(date, entries);
}

bool KvCTransactionsManager::changeValutaDateToStringValueForTransaction(const QString& text,
                                                                         KvCDEntry* entry) {
  if (text.isEmpty() || !entry) return false;
  const QDateTime date = KvCDateFormatter::dateFromTypedText(text);
  if (!date.isValid()) return false;
  return changeValutaDateToForTransaction(date, entry);
}

// Switches an entry on or off and moves its day balance by the full amount. An entry of -30 gives
// -30 when switched on and 30 when switched off. The account itself is left to the caller, which
// receives the difference; zero means there is nothing to apply.
kvp::Decimal KvCTransactionsManager::internalChangeActiveStateToForTransaction(bool active,
                                                                               KvCDEntry* entry) {
  if (!entry) return kvp::Decimal::notANumber();
  if (entry->is_active() == active) return kvp::Decimal::zero();
  const kvp::Decimal amount = V::orZero(V::stored(entry, QStringLiteral("amount")));
  const kvp::Decimal difference = active ? amount : amount.negated();
  entry->setIs_active(active);
  KvCDDayBalance* day = entry->day_balance();
  if (day && !difference.isZero()) updateDayBalanceWithDifferenceAmount(day, difference);
  // The day balance has been adjusted, but an entry after today does not affect the account's
  // present balance.
  if (day && day->date() > endOfToday()) return kvp::Decimal::zero();
  return difference;
}

bool KvCTransactionsManager::changeActiveStateToForTransaction(bool active, KvCDEntry* entry) {
  return changeActiveStateToForTransactions(active, {entry});
}

// Changes only the entries passed in; transfer partners keep their state. A null entry makes the
// result false, but the others are still processed.
bool KvCTransactionsManager::changeActiveStateToForTransactions(bool active,
                                                                const QList<KvCDEntry*>& entries) {
  if (entries.isEmpty()) return false;
  bool result = true;
  QList<KvCDAccount*> moved;
  QHash<KvCDAccount*, kvp::Decimal> sums;
  for (KvCDEntry* entry : entries) {
    const kvp::Decimal difference = internalChangeActiveStateToForTransaction(active, entry);
    if (difference.isNaN()) {
      result = false;
      continue;
    }
    KvCDAccount* account = accountOf(entry);
    // Only accounts whose balance really moves are collected, and those alone are adjusted and
    // have their budgets refreshed.
    if (account && !difference.isZero()) {
      if (!moved.contains(account)) moved.append(account);
      sums[account] = V::add(sums.value(account), difference);
    }
  }
  for (KvCDAccount* account : moved) applyToAccount(sums.value(account), account);
  cleanUpReports();
  updateBudgetsForAccounts(moved);
  QList<KvCDBasisEntry*> objects;
  for (KvCDEntry* entry : entries)
    if (entry) objects.append(entry);
  // The change is announced under the key path for amounts, and the null entries are filtered out
  // beforehand.
  guiUpdateTransactionsKeyPath(objects, QStringLiteral("amount"));
  guiUpdateForOutstandingDayBalances();
  return result;
}

// ---- Variants for entries of a recurring rule.

bool KvCTransactionsManager::isRecurring(KvCDBasisEntry* object) {
  if (auto* entry = dynamic_cast<KvCDEntry*>(object)) return entry->recurring_rule() != nullptr;
  // A split is recurring only if its entry has a rule and a matching split is found in that rule.
  // Otherwise it is changed directly, like any ordinary split.
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
    return split->entry() && split->entry()->recurring_rule() &&
           recurringSplitForSplitEntry(split) != nullptr;
  return false;
}

// Passes the change on as a question instead of making it. The true it returns only says that the
// question was handed over, not that a value has changed.
bool KvCTransactionsManager::askRecurring(KvCDBasisEntry* object, const QString& parameter,
                                          const QVariant& value) {
  QVariantMap parameters;
  // Objects are stored under their base type, and the receiver has to read them back as exactly
  // that pointer type.
  parameters.insert(QStringLiteral("entry"), QVariant::fromValue<kvp::ManagedObject*>(object));
  // The new value is left out when there is none, which happens for a cleared category and for a
  // change of sign.
  if (value.isValid()) parameters.insert(QStringLiteral("newValue"), value);
  parameters.insert(QStringLiteral("parameterName"), parameter);
  askRecurringAttributeChangeQuestionForEntryParameterDict(object, parameters);
  return true;
}

// Like the variants below, an object under a recurring rule leads to the question and any other is
// changed at once. The null test comes first because a null object would otherwise be taken for
// one without a rule.
bool KvCTransactionsManager::setTitleRespectingRecurringRuleForTransaction(const QString& title,
                                                                           KvCDBasisEntry* object) {
  if (!object) return false;
  return isRecurring(object) ? askRecurring(object, QStringLiteral("title"), title)
                             : setTitleForTransaction(title, object);
}

bool KvCTransactionsManager::changeCommentRespectingRecurringRuleForTransaction(
    const QString& comment, KvCDBasisEntry* object) {
  if (!object) return false;
  return isRecurring(object) ? askRecurring(object, QStringLiteral("comment"), comment)
                             : changeCommentForTransaction(comment, object);
}

bool KvCTransactionsManager::changeTagsRespectingRecurringRuleForTransaction(
    const QString& tags, KvCDBasisEntry* object) {
  if (!object) return false;
  return isRecurring(object) ? askRecurring(object, QStringLiteral("tags"), tags)
                             : changeTagsForTransaction(tags, object);
}

bool KvCTransactionsManager::changeCategoryToRespectingRecurringRuleForTransaction(
    KvCDCategory* category, KvCDBasisEntry* object) {
  if (!object) return false;
  if (!isRecurring(object)) return changeCategoryToForTransaction(category, object);
  // A null category is passed as an invalid value, so the question goes out without a new value
  // and stands for clearing the category.
  return askRecurring(object, QStringLiteral("category"),
                      category ? QVariant::fromValue<kvp::ManagedObject*>(category) : QVariant());
}

bool KvCTransactionsManager::changeAmountToRespectingRecurringRuleForTransaction(
    const kvp::Decimal& amount, KvCDBasisEntry* object) {
  // NaN is refused before the question is asked, so the answer cannot lead to an unusable amount.
  if (!object || amount.isNaN()) return false;
  if (isRecurring(object))
    return askRecurring(object, QStringLiteral("amount"), QVariant::fromValue(amount));
  if (auto* entry = dynamic_cast<KvCDEntry*>(object))
    return changeAmountToForTransaction(amount, entry);
  // For a split the amount is in its stored form, relative to the sign of its entry, just as
  // changeAmountToForSplit expects it.
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
    return changeAmountToForSplit(amount, split);
  return false;
}

bool KvCTransactionsManager::changeAmountSignRespectingRecurringRuleForTransaction(
    KvCDBasisEntry* object) {
  if (!object) return false;
  // The parameter has its own name because the new amount is not given: the receiver only learns
  // that the sign is to be turned.
  if (isRecurring(object)) return askRecurring(object, QStringLiteral("amount_sign"), QVariant());
  if (auto* entry = dynamic_cast<KvCDEntry*>(object))
    return changeAmountSignForTransactions({entry});
  if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
    return changeAmountSignForSplits({split});
  return false;
}

// The split variants from here on pass straight to the general ones, which recognise a split by
// its type and check for null.
bool KvCTransactionsManager::setTitleRespectingRecurringRuleForSplit(const QString& title,
                                                                     KvCDSplitEntry* split) {
  return setTitleRespectingRecurringRuleForTransaction(title, split);
}

bool KvCTransactionsManager::changeCommentRespectingRecurringRuleForSplit(const QString& comment,
                                                                          KvCDSplitEntry* split) {
  return changeCommentRespectingRecurringRuleForTransaction(comment, split);
}

bool KvCTransactionsManager::changeTagsRespectingRecurringRuleForSplit(const QString& tags,
                                                                       KvCDSplitEntry* split) {
  return changeTagsRespectingRecurringRuleForTransaction(tags, split);
}

bool KvCTransactionsManager::changeCategoryToRespectingRecurringRuleForSplit(
    KvCDCategory* category, KvCDSplitEntry* split) {
  return changeCategoryToRespectingRecurringRuleForTransaction(category, split);
}

bool KvCTransactionsManager::changeAmountToRespectingRecurringRuleForSplit(
    const kvp::Decimal& amount, KvCDSplitEntry* split) {
  return changeAmountToRespectingRecurringRuleForTransaction(amount, split);
}

bool KvCTransactionsManager::changeAmountSignRespectingRecurringRuleForSplit(
    KvCDSplitEntry* split) {
  return changeAmountSignRespectingRecurringRuleForTransaction(split);
}
