#pragma once

#include "KvCDSyncDeleteLogBase.h"

// One deleted object of the database, for the synchronisation of copies: the deleted object's
// identity and entity name, and when it was deleted. Written by the database context.
// Its identity and `date_of_deletion` (the current time) are given at insertion; no change stamp.
class KvCDSyncDeleteLog : public KvCDSyncDeleteLogBase {
 public:
  using KvCDSyncDeleteLogBase::KvCDSyncDeleteLogBase;

 protected:
  void awakeFromInsert() override;
};
