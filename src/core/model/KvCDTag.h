#pragma once

#include "KvCDTagBase.h"

// A tag of transactions and analyser objects (no sync identity, no change stamp, no delete log).
class KvCDTag : public KvCDTagBase {
 public:
  using KvCDTagBase::KvCDTagBase;
};
