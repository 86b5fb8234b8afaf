#pragma once

#include "KvCAnalyserEntryWrapper.h"
#include "KvCDBudgetBase.h"
#include "KvMapTable.h"

#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <optional>

// A budget. The results of its last computation are stored (`budget_remaining_amount`,
// `budget_is_circa_remaining_amount`, `budget_status`); while the database is open, newer
// results live in memory ("current" values) and are written to the store when it closes.
class KvCDBudget : public KvCDBudgetBase {
 public:
  using KvCDBudgetBase::KvCDBudgetBase;

  // None (not a number / invalid) while a computation runs; else the current value when
  // present; else the stored one.
  kvp::Decimal budget_remaining_amount() const;
  QVariant budget_is_circa_remaining_amount() const;
  QVariant budget_status() const;

  // Safe to call from the budget worker.
  bool budgetAnalyseStillInProgress() const;
  void setBudgetAnalyseStillInProgress(bool inProgress);

  // Results of the last finished computation (memory only; an invalid value is none).
  QVariant current_remaining_amount;
  QVariant current_is_circa_remaining_amount;
  // The currencies whose missing rates leave lines out of the last computation.
  QStringList current_missing_rate_currencies;
  QVariant current_budget_status;
  // Detail results of the last computation for the budget pane (memory only, main thread):
  // the summed entries and splits, and the sums per category and per transfer contact keyed by
  // the object (entries without one under nullObjectKey()). None when the computation gave
  // none; cleared whenever a filter changes.
  QList<KvCAnalyserEntryWrapper> cachedRelevantTransactions;
  std::optional<KvMapTable<kvp::Decimal>> cachedCategoryMapTable;
  std::optional<KvMapTable<kvp::Decimal>> cachedContactMapTable;
  // The key of the map tables for "no category" / "no contact".
  static KvMapTable<kvp::Decimal>::Key nullObjectKey();
  void clearCachedDetailResults();

  // Before a computation is queued: in progress, stored results and current status cleared.
  void setValuesToComputationStart();
  // When the database closes: the current values present go to the store (stamping).
  void transferCurrentBudgetValuesToDatabase();

 protected:
  // Writes the delete log of kind "Budget".
  void prepareForDeletion() override;

 private:
  mutable QMutex m_lock;  // guards m_inProgress
  bool m_inProgress = false;
};
