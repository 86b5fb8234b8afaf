#pragma once

#include <QtCore/QString>

#include <optional>

#include "Decimal.h"

// The figures of one reconcile period: what its entries add up to, what the statement says they
// should, what the resolved entries add up to and what is missing. A plain value; copyable.
struct KvReconcileFigures {
  static constexpr char kSumValueKey[] = "SumValueKey";
  static constexpr char kTargetSumValue[] = "TargetSumValue";
  static constexpr char kResolvedValue[] = "ResolvedValue";
  static constexpr char kDiscrepancyValue[] = "DiscrepancyValue";
  static constexpr char kReconcileState[] = "ReconcileState";

  kvp::Decimal sum;          // every entry of the period, whatever its state
  kvp::Decimal targetSum;    // closing balance minus opening balance
  kvp::Decimal resolved;     // the entries marked resolved (state 2)
  kvp::Decimal discrepancy;  // targetSum - resolved; zero when closer to zero than half a cent
  qint64 state = 0;          // 2 reconciled (no discrepancy), else 0

  // The figure named by one of the keys above; none for another key (and for the state key,
  // which is not an amount).
  std::optional<kvp::Decimal> valueForKey(const QString& key) const {
    if (key == QLatin1String(kSumValueKey)) return sum;
    if (key == QLatin1String(kTargetSumValue)) return targetSum;
    if (key == QLatin1String(kResolvedValue)) return resolved;
    if (key == QLatin1String(kDiscrepancyValue)) return discrepancy;
    return std::nullopt;
  }
};
