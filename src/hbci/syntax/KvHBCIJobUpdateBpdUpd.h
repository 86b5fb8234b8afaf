#pragma once

#include "KvHBCIJobValues.h"

// The refresh of the bank and user parameter data and the system identifier. It keeps the
// placeholder code: the queue recognises it by its kind.
class KvHBCIJobUpdateBpdUpd : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::UpdateBpdUpd; }
  bool isGetterJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }
};
