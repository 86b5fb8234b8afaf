// The phases of the kinds of objects. A kind that is not merged yet keeps A's objects as they
// are and lets the merge go on.

#include "KvCDatabaseMergeManager.h"

bool KvCDatabaseMergeManager::mergeStocksWithErrorMinProgressMaxProgress(KvErrorPtr*, float,
                                                                         float) {
  return true;
}

bool KvCDatabaseMergeManager::mergeBudgetsChartsAndReportsWithErrorMinProgressMaxProgress(
    KvErrorPtr*, float, float) {
  return true;
}
