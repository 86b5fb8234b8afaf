#pragma once

#include "KvHBCI_HKCDE_JobValues.h"

// A change of a SEPA standing order; the bank decides.
class KvHBCI_HKCDN_JobValues : public KvHBCI_HKCDE_JobValues {
 public:
  using KvHBCI_HKCDE_JobValues::KvHBCI_HKCDE_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCDN; }
  QString jobCode() const override { return QStringLiteral("HKCDN"); }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<QString> ausfuehrungsdatum;
  std::optional<QString> auftragsidentifikation;
};
