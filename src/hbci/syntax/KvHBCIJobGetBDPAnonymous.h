#pragma once

#include "KvHBCIJobValues.h"

// The fetch of the bank parameter data without a user. It keeps the placeholder code: the
// dialog recognises it by its kind.
class KvHBCIJobGetBDPAnonymous : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::GetBDPAnonymous; }
  bool isGetterJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }
};
