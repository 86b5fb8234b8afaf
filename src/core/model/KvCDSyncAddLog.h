#pragma once

#include "KvCDSyncAddLogBase.h"

// A record of one created object (in the model; the program writes none).
// Its identity and `date_of_creation` (the current time) are given at insertion; no change stamp.
class KvCDSyncAddLog : public KvCDSyncAddLogBase {
 public:
  using KvCDSyncAddLogBase::KvCDSyncAddLogBase;

 protected:
  void awakeFromInsert() override;
};
