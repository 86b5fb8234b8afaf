#pragma once

#include "KvHBCIJobValues.h"

// A SEPA single transfer.
class KvHBCI_HKCCS_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCCS; }
  QString jobCode() const override { return QStringLiteral("HKCCS"); }
  bool isSepaJob() const override { return true; }
  // Payee, IBAN, BIC, an amount of at least 0.01, currency, at most 140 characters of purpose,
  // and texts in the SEPA character set.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override;

  std::optional<QString> creditorName;
  std::optional<QString> creditorAccIBAN;
  std::optional<QString> creditorAgentBIC;
  // A decimal point, as the SEPA amount format reads it.
  std::optional<QString> amount;
  std::optional<QString> currency;
  std::optional<QString> remittanceInformation;
};
