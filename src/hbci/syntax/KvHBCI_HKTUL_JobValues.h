#pragma once

#include "KvHBCI_HKTUE_JobValues.h"

// A deletion of a scheduled transfer; the bank decides.
class KvHBCI_HKTUL_JobValues : public KvHBCI_HKTUE_JobValues {
 public:
  using KvHBCI_HKTUE_JobValues::KvHBCI_HKTUE_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKTUL; }
  QString jobCode() const override { return QStringLiteral("HKTUL"); }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<QString> auftragsidentifikation;
};
