/*
 * Adds a schedule to the single transfer it derives from. The SEPA mark and validValues are
 * inherited, so payee, IBAN, BIC, amount, currency and purpose are still checked.
 */
#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

// A new SEPA standing order; its schedule is not checked.
class KvHBCI_HKCDE_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  using KvHBCI_HKCCS_JobValues::KvHBCI_HKCCS_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCDE; }
  QString jobCode() const override { return QStringLiteral("HKCDE"); }

  std::optional<QString> erstmalsAusfuehrenAm;
  std::optional<QString> zeiteinheit;
  std::optional<qint64> turnus;
  std::optional<qint64> ausfuehrungstag;
  std::optional<QString> letztmalsAusfuehrenAm;
};
