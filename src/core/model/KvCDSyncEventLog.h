#pragma once

#include "KvCDSyncEventLogBase.h"

// A record of one synchronisation (in the model; the program writes none).
// Its identity and `date_of_sync` (the current time) are given at insertion; no change stamp.
class KvCDSyncEventLog : public KvCDSyncEventLogBase {
 public:
  using KvCDSyncEventLogBase::KvCDSyncEventLogBase;

 protected:
  void awakeFromInsert() override;
};
