/*
 * Dates a new deletion record after the base class has set it up.
 */
#include "KvCDSyncDeleteLog.h"

#include "KvHelper.h"

void KvCDSyncDeleteLog::awakeFromInsert() {
  KvCDSyncDeleteLogBase::awakeFromInsert();
  setDate_of_deletion(KvHelper::actual_sync_date());
}
