/*
 * Takes a split's date and account from its transaction and words its transfer partner by the
 * direction in which the money moves.
 */
#include "KvCDSplitEntry.h"

#include "KvCDAccount.h"
#include "KvCDEntry.h"

QDateTime KvCDSplitEntry::date() const {
  const KvCDEntry* transaction = entry();
  return transaction ? transaction->date() : QDateTime();
}

KvCDAccount* KvCDSplitEntry::account() const {
  const KvCDEntry* transaction = entry();
  return transaction ? transaction->account() : nullptr;
}

QString KvCDSplitEntry::transfer_partner_description() const {
  const KvCDBasisEntry* counterBooking = transfer_entry();
  if (!counterBooking) return KvCDSplitEntryBase::transfer_partner_description();
  const KvCDEntry* transaction = entry();
  const double transactionAmount = transaction ? transaction->amount().toDouble() : 0.0;
  const double splitAmount = amount().toDouble();
  // A split of 40 in a transaction of -100 takes money out, one of -40 brings it in. Zero counts
  // as positive, also for a split without a transaction.
  const bool moneyLeaves =
      (transactionAmount < 0 && splitAmount >= 0) || (transactionAmount >= 0 && splitAmount < 0);
  return transferAccountText(counterBooking, moneyLeaves);
}

void KvCDSplitEntry::prepareForDeletion() {
  KvCDSplitEntryBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}
