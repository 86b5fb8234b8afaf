/*
 * Pairs the code HKSAL with the answer code HISAL; alleKonten starts as false, while the entry
 * limit starts unset, not zero.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A balance request.
class KvHBCI_HKSAL_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKSAL; }
  QString jobCode() const override { return QStringLiteral("HKSAL"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HISAL"); }
  bool isGetterJob() const override { return true; }

  bool alleKonten = false;
  std::optional<qint64> maximaleAnzahlEintraege;
};
