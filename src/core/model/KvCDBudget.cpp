/*
 * Answers a budget's remaining amount, circa flag and status from two layers: in-memory results,
 * which win when valid, and stamped stored values behind them. The in-progress flag gates both, so
 * while it is set the getters give none and the transfer to the store does nothing. A run begins
 * with setValuesToComputationStart, and the flag has to be lowered again before results can be
 * read or transferred.
 */
#include "KvCDBudget.h"

kvp::Decimal KvCDBudget::budget_remaining_amount() const {
  if (budgetAnalyseStillInProgress()) return kvp::Decimal::notANumber();
  if (current_remaining_amount.isValid()) return current_remaining_amount.value<kvp::Decimal>();
  const QVariant stored = valueForKey(QStringLiteral("budget_remaining_amount"));
  // A null variant would convert to a default-constructed Decimal, so a missing amount is mapped
  // to not-a-number explicitly.
  return stored.isNull() ? kvp::Decimal::notANumber() : stored.value<kvp::Decimal>();
}

QVariant KvCDBudget::budget_is_circa_remaining_amount() const {
  if (budgetAnalyseStillInProgress()) return {};
  if (current_is_circa_remaining_amount.isValid()) return current_is_circa_remaining_amount;
  return valueForKey(QStringLiteral("budget_is_circa_remaining_amount"));
}

QVariant KvCDBudget::budget_status() const {
  if (budgetAnalyseStillInProgress()) return {};
  if (current_budget_status.isValid()) return current_budget_status;
  return valueForKey(QStringLiteral("budget_status"));
}

bool KvCDBudget::budgetAnalyseStillInProgress() const {
  const QMutexLocker locker(&m_lock);
  return m_inProgress;
}

void KvCDBudget::setBudgetAnalyseStillInProgress(bool inProgress) {
  const QMutexLocker locker(&m_lock);
  m_inProgress = inProgress;
}

void KvCDBudget::setValuesToComputationStart() {
  // Raised first, so that a getter called during the stamped writes below already answers none.
  setBudgetAnalyseStillInProgress(true);
  setStampedValueForKey(QVariant(), QStringLiteral("budget_remaining_amount"));
  setStampedValueForKey(QVariant(), QStringLiteral("budget_status"));
  setStampedValueForKey(QVariant(), QStringLiteral("budget_is_circa_remaining_amount"));
  current_budget_status.clear();
}

void KvCDBudget::transferCurrentBudgetValuesToDatabase() {
  if (budgetAnalyseStillInProgress()) return;
  if (current_remaining_amount.isValid()) {
    setStampedValueForKey(current_remaining_amount, QStringLiteral("budget_remaining_amount"));
    // Emptied once stored: the getter then falls back to the equal stored copy, and a second call
    // does not stamp again.
    current_remaining_amount.clear();
  }
  if (current_is_circa_remaining_amount.isValid()) {
    setStampedValueForKey(current_is_circa_remaining_amount,
                          QStringLiteral("budget_is_circa_remaining_amount"));
    current_is_circa_remaining_amount.clear();
  }
  if (current_budget_status.isValid()) {
    setStampedValueForKey(current_budget_status, QStringLiteral("budget_status"));
    current_budget_status.clear();
  }
}

void KvCDBudget::prepareForDeletion() {
  KvCDBudgetBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

KvMapTable<kvp::Decimal>::Key KvCDBudget::nullObjectKey() {
  // Only the address matters: it stays the same for the whole process and cannot equal a live
  // object's address.
  static const char sentinel = 0;
  return &sentinel;
}

void KvCDBudget::clearCachedDetailResults() {
  cachedRelevantTransactions.clear();
  cachedCategoryMapTable.reset();
  cachedContactMapTable.reset();
}
