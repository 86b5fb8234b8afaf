#pragma once

#include "KvHBCIDomesticTransferValues.h"
#include "KvHBCIJobValues.h"

#include <QtCore/QDateTime>

#include <functional>

// A scheduled domestic transfer: the transfer fields and an execution date inside the bank's
// lead-time window. A job of its own, not a single transfer.
class KvHBCI_HKTUE_JobValues : public KvHBCIJobValues, public KvHBCIDomesticTransferValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKTUE; }
  QString jobCode() const override { return QStringLiteral("HKTUE"); }
  bool validValues(KvHBCIErrorPtr* errorSlot) const override;

  // "yyyyMMdd".
  std::optional<QString> ausfuehrungsdatum;
  // The moment the lead-time window counts from; the current one unless a caller injects another.
  std::function<QDateTime()> clock;
};
