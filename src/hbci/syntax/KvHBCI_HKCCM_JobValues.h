#pragma once

#include "KvHBCIJobValues.h"

class KvHBCI_HKCCS_JobValues;

// A holder for a SEPA collective transfer of single transfers; nothing makes or sends it.
class KvHBCI_HKCCM_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCCM; }
  QString jobCode() const override { return QStringLiteral("HKCCM"); }
  bool isSepaJob() const override { return true; }

  // Appends a single transfer, making the list on first use.
  void addSingleTransferJobValues(std::shared_ptr<KvHBCI_HKCCS_JobValues> transfer) {
    if (!singleTransfers) singleTransfers.emplace();
    singleTransfers->append(std::move(transfer));
  }

  std::optional<QList<std::shared_ptr<KvHBCI_HKCCS_JobValues>>> singleTransfers;
};
