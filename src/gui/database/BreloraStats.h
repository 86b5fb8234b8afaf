#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

// The usage counters of the running session, counted in memory only: nothing is stored or sent
// anywhere. The core's counts reach it through the application's ledger services, the windows
// count here directly, so every count lands in one place. One shared instance per process.
// Main thread only.
class BreloraStats {
 public:
  static BreloraStats& sharedStats();

  // Counts one use of the named counter; an empty key counts nothing.
  void incrementCounterForStatsKey(const QString& key);
  // The count of the key in this session; 0 for a key never counted.
  qint64 counterForStatsKey(const QString& key) const { return counters_.value(key); }
  const QHash<QString, qint64>& counters() const { return counters_; }
  void resetCounters() { counters_.clear(); }

  BreloraStats(const BreloraStats&) = delete;
  BreloraStats& operator=(const BreloraStats&) = delete;

 private:
  BreloraStats() = default;
  QHash<QString, qint64> counters_;
};
