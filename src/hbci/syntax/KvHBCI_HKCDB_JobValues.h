#pragma once

#include "KvHBCIJobValues.h"

// A request of the SEPA standing orders held at the bank; never refused locally.
class KvHBCI_HKCDB_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCDB; }
  QString jobCode() const override { return QStringLiteral("HKCDB"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HICDB"); }
  bool isGetterJob() const override { return true; }
  bool isSepaJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::optional<qint64> maximaleAnzahlEintraege;
  std::optional<QString> auftragsidentifikation;
};
