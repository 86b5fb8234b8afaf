#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCISegment.h"

// Block the PIN HKPSP, always version 1: the head and the terminator.
class KvHBCISegmentHKPSP : public KvHBCISegment {
 public:
  KvHBCISegmentHKPSP() : KvHBCISegment(QStringLiteral("HKPSP")) { setSegmentVersion(1); }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hkpsp();
  }
};
