/*
 * Pairs the code HKKIF with the answer code HIKIF and marks the job as a getter; it adds no values
 * of its own.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A request of account information; nothing makes it.
class KvHBCI_HKKIF_JobValues : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKKIF; }
  QString jobCode() const override { return QStringLiteral("HKKIF"); }
  std::optional<QString> jobResultCode() const override { return QStringLiteral("HIKIF"); }
  bool isGetterJob() const override { return true; }
};
