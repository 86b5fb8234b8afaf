/*
 * Asks for statements, with the answer code HIKAZ; period and limits are optional, and alleKonten
 * is off unless set.
 */
#pragma once

#include "KvHBCIJobValues.h"

#include <QtCore/QDateTime>

// A statement request.
class KvHBCI_HKKAZ_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKKAZ; }
  QString jobCode() const override { return QStringLiteral("HKKAZ"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HIKAZ"); }
  bool isGetterJob() const override { return true; }
  // Passes on the parameter check alone; the two dates are not compared with each other here.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override {
    return validParametersFixedMessage(errorSlot);
  }

  bool alleKonten = false;
  std::optional<QDateTime> minDatum;
  std::optional<QDateTime> maxDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
  std::optional<qint64> maxTageInVergangenheit;
};
