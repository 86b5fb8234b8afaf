/*
 * Asks for a list, optionally limited by a period and a number of entries; the answer code is
 * HICSB.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of the scheduled SEPA transfers held at the bank.
class KvHBCI_HKCSB_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCSB; }
  QString jobCode() const override { return QStringLiteral("HKCSB"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HICSB"); }
  bool isGetterJob() const override { return true; }
  bool isSepaJob() const override { return true; }
  // The result is that of the parameter check alone; the period and the entry limit below are not
  // looked at here.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override {
    return validParametersFixedMessage(errorSlot);
  }

  std::optional<QString> vonDatum;
  std::optional<QString> bisDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
};
