#pragma once

#include "BreloraStats.h"
#include "BreloraStatsDelegateProtocol.h"
#include "KvMakerServicesConfig.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <memory>

namespace kvtest {

// Switches usage statistics on while it lives: a statistics address is configured (nothing
// listens there, and a fresh folder has nothing to send), a collector is made in a temporary
// folder unless one exists, and collecting is allowed. Tests that read the counters hold one.
class CollectingStats : private BreloraStatsDelegateProtocol {
 public:
  CollectingStats() {
    KvMakerServicesConfig config = KvMakerServicesConfig::current();
    config.setStatisticsURL(QUrl(QStringLiteral("https://127.0.0.1:9")));
    KvMakerServicesConfig::setCurrent(config);
    if (!BreloraStats::hasSharedStats())
      m_stats = BreloraStats::initWithDelegateUseAutomaticUserQuests(
          this, false,
          {m_dir.filePath(QStringLiteral("Stats")),
           m_dir.filePath(QStringLiteral("stats_config.plist")),
           {}});
    BreloraStats::sharedStats().setCollectingStatsAllowed(true);
  }
  ~CollectingStats() override {
    m_stats.reset();
    KvMakerServicesConfig::resetCurrent();
  }
  CollectingStats(const CollectingStats&) = delete;
  CollectingStats& operator=(const CollectingStats&) = delete;

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<BreloraStats> m_stats;
};

}  // namespace kvtest
