/*
 * Marks a job as a getter and pairs its code DKKKS with the answer code DIKKKS; it adds no values,
 * and validValues stays the inherited one.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A credit-card balance request.
class KvHBCI_DKKKS_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::DKKKS; }
  QString jobCode() const override { return QStringLiteral("DKKKS"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("DIKKKS"); }
  bool isGetterJob() const override { return true; }
};
