/*
 * Pairs the code HKSPA with the answer code HISPA. It is a getter without values of its own and
 * does not override isSepaJob.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of the SEPA account data.
class KvHBCI_HKSPA_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKSPA; }
  QString jobCode() const override { return QStringLiteral("HKSPA"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HISPA"); }
  bool isGetterJob() const override { return true; }
};
