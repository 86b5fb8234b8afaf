#pragma once

#include "BreloraStats.h"
#include "BreloraStatsDelegateProtocol.h"
#include "KvMakerServicesConfig.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace kvtest {

// Runs python3 with `script` (given as -c) and `arguments`; the output, or "FAILED: <errors>".
inline QByteArray runPython(const QString& script, const QStringList& arguments = {}) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral("-c"), script} + arguments);
  if (!python.waitForFinished(30000) || python.exitCode() != 0)
    return "FAILED: " + python.readAllStandardError();
  return python.readAllStandardOutput();
}

// A statistics delegate that records its calls and adds one value at the end of a run.
struct RecordingStatsDelegate : BreloraStatsDelegateProtocol {
  int finishedCalls = 0;
  void updateStatisticValuesBeforeFinishedForStats(BreloraStats* stats) override {
    ++finishedCalls;
    stats->setBoolValueForStatsKey(true, QStringLiteral("feature_used_stocks"));
  }
};

// A collector in its own temporary folder with a clock the test moves, and the statistics
// address `statisticsURL` configured (nothing listens on the default one).
class StatsSandbox {
 public:
  explicit StatsSandbox(const QUrl& statisticsURL = QUrl(QStringLiteral("https://127.0.0.1:9")),
                        const KvCTransportSettings& transport = KvCTransportSettings()) {
    KvMakerServicesConfig config;
    config.setStatisticsURL(statisticsURL);
    config.setTransportSettings(transport);
    KvMakerServicesConfig::setCurrent(config);
  }
  ~StatsSandbox() {
    stats.reset();
    KvMakerServicesConfig::resetCurrent();
  }
  QString folder() const { return m_dir.filePath(QStringLiteral("Stats")); }
  QString configPath() const { return m_dir.filePath(QStringLiteral("config/stats_config.plist")); }
  BreloraStats* create() {
    stats = BreloraStats::initWithDelegateUseAutomaticUserQuests(
        &delegate, false, {folder(), configPath(), [this] { return clock; }});
    return stats.get();
  }
  QStringList files(const QString& pattern) const {
    return QDir(folder()).entryList({pattern}, QDir::Files, QDir::Name);
  }

  QDateTime clock = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::LocalTime);
  RecordingStatsDelegate delegate;
  std::unique_ptr<BreloraStats> stats;

 private:
  QTemporaryDir m_dir;
};

}  // namespace kvtest
