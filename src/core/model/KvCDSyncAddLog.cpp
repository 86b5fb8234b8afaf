/*
 * Stamps a new record with the sync date once the base class has set it up.
 */
#include "KvCDSyncAddLog.h"

#include "KvHelper.h"

void KvCDSyncAddLog::awakeFromInsert() {
  KvCDSyncAddLogBase::awakeFromInsert();
  setDate_of_creation(KvHelper::actual_sync_date());
}
