/*
 * Dates a new synchronisation record after the base class has set it up.
 */
#include "KvCDSyncEventLog.h"

#include "KvHelper.h"

void KvCDSyncEventLog::awakeFromInsert() {
  KvCDSyncEventLogBase::awakeFromInsert();
  setDate_of_sync(KvHelper::actual_sync_date());
}
