// The usage statistics' costs against their plain counterparts: counting a key while collecting
// (goal: within 20 times a QHash<QString, quint64> increment) and writing a statistics file of
// 500 keys (goal: within 3 times writing the same bytes with QSaveFile). The update download's
// pair lies in UpdateDownloadBench.cpp; run from the source root.
#include "BreloraStats.h"
#include "BreloraStatsDelegateProtocol.h"
#include "BenchRatioReporter.h"
#include "KvMakerServicesConfig.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>

namespace {

// The index makes the keys distinct, so a list of 500 leads to 500 separate counters.
QStringList keys(int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QStringLiteral("open_window_%1_gui").arg(i);
  return list;
}

struct Delegate : BreloraStatsDelegateProtocol {};

// A collector in a temporary folder with collecting allowed.
struct Collecting {
  // The configuration is made current before the collector is created, so that it is in force from
  // the start. Its address points to this machine, and the collector's paths lie in the temporary
  // folder, away from the user's own files.
  Collecting() {
    KvMakerServicesConfig config;
    config.setStatisticsURL(QUrl(QStringLiteral("https://127.0.0.1:9")));
    KvMakerServicesConfig::setCurrent(config);
    stats = BreloraStats::initWithDelegateUseAutomaticUserQuests(
        &delegate, false,
        {dir.filePath(QStringLiteral("Stats")), dir.filePath(QStringLiteral("config.plist")), {}});
    stats->setCollectingStatsAllowed(true);
  }
  ~Collecting() {
    // The collector goes first, while its configuration, delegate and folder still exist. Only
    // then is the process-wide configuration reset, so the next benchmark starts from the default.
    stats.reset();
    KvMakerServicesConfig::resetCurrent();
  }
  QTemporaryDir dir;
  Delegate delegate;
  std::unique_ptr<BreloraStats> stats;
};

// One iteration increments 50 keys, and the item count turns this into a rate per increment. After
// the first pass every key exists, so the loop mostly measures lookups.
void BM_QHashIncrement(benchmark::State& state) {
  const QStringList names = keys(50);
  QHash<QString, quint64> counters;
  for (auto _ : state)
    for (const QString& name : names) ++counters[name];
  benchmark::DoNotOptimize(counters);
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_QHashIncrement);

void BM_StatsIncrement(benchmark::State& state) {
  const QStringList names = keys(50);
  Collecting collecting;
  // The shared instance is fetched once before the loop, so the timing holds the increments alone.
  BreloraStats& stats = BreloraStats::sharedStats();
  for (auto _ : state)
    for (const QString& name : names) stats.incrementCounterForStatsKey(name);
  state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_StatsIncrement);

void BM_SaveFile500Keys(benchmark::State& state) {
  Collecting collecting;
  for (const QString& name : keys(500)) collecting.stats->incrementCounterForStatsKey(name);
  // Takes the text the collector itself produces for the 500 keys, so the plain file has the same
  // content as the statistics file it is compared with.
  const QByteArray bytes = collecting.stats->statsFileText().toUtf8();
  const QString path = collecting.dir.filePath(QStringLiteral("plain.csv"));
  for (auto _ : state) {
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the commit
    // belongs to the measured cost.
    benchmark::DoNotOptimize(file.commit());
  }
}
BENCHMARK(BM_SaveFile500Keys)->Unit(benchmark::kMicrosecond);

void BM_StatsFile500Keys(benchmark::State& state) {
  Collecting collecting;
  // Filling the counters happens before the loop, which leaves only saveStatsState in the timing.
  for (const QString& name : keys(500)) collecting.stats->incrementCounterForStatsKey(name);
  for (auto _ : state) benchmark::DoNotOptimize(collecting.stats->saveStatsState());
}
BENCHMARK(BM_StatsFile500Keys)->Unit(benchmark::kMicrosecond);

}  // namespace

// UpdateDownloadBench.cpp.
std::function<void()> registerUpdateDownloadBenchmarks();

// The application object comes first because the download benchmarks need it for their process,
// network and event loops. They must be registered before the run starts, and the server is
// stopped while the application object still exists. The result is therefore kept and returned
// last.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::function<void()> stopServer = registerUpdateDownloadBenchmarks();
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  stopServer();
  return result;
}
