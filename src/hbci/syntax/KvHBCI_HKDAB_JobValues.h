/*
 * Asks for a list, with the answer code HIDAB; unlike HKCDB it does not override isSepaJob.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of the standing orders held at the bank.
class KvHBCI_HKDAB_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKDAB; }
  QString jobCode() const override { return QStringLiteral("HKDAB"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HIDAB"); }
  bool isGetterJob() const override { return true; }
  // Only the parameter check decides; an unset limit or identification is no error here.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override {
    return validParametersFixedMessage(errorSlot);
  }

  std::optional<qint64> maximaleAnzahlEintraege;
  std::optional<QString> auftragsidentifikation;
};
