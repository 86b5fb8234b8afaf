#pragma once

#include "KvHBCI_HKCSE_JobValues.h"

// A change of a scheduled SEPA transfer; the bank decides.
class KvHBCI_HKCSA_JobValues : public KvHBCI_HKCSE_JobValues {
 public:
  using KvHBCI_HKCSE_JobValues::KvHBCI_HKCSE_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCSA; }
  QString jobCode() const override { return QStringLiteral("HKCSA"); }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<QString> auftragsidentifikation;
};
