/*
 * Asks for a list within an optional period, with the answer code HITUB; the non-SEPA counterpart
 * of HKCSB.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of the scheduled transfers held at the bank.
class KvHBCI_HKTUB_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKTUB; }
  QString jobCode() const override { return QStringLiteral("HKTUB"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HITUB"); }
  bool isGetterJob() const override { return true; }
  // Only the parameter check counts; the period texts are not parsed or compared here.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override {
    return validParametersFixedMessage(errorSlot);
  }

  std::optional<QString> vonDatum;
  std::optional<QString> bisDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
};
