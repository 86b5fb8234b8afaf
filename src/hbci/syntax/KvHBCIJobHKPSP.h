/*
 * Defines a job whose check passes unconditionally, so it counts as valid even without bank
 * parameters or entered values.
 */
#pragma once

#include "KvHBCIJobValues.h"

// A PIN block.
class KvHBCIJobHKPSP : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKPSP; }
  QString jobCode() const override { return QStringLiteral("HKPSP"); }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }
};
