/*
 * Counts named events in one shared hash, created on first use.
 */
#include "BreloraStats.h"

BreloraStats& BreloraStats::sharedStats() {
  static BreloraStats stats;
  return stats;
}

void BreloraStats::incrementCounterForStatsKey(const QString& key) {
  if (key.isEmpty()) return;
  ++counters_[key];
}
