// Switching a shown database window between the overview and the finances section 200 times:
// the last ten switches against the first ten of the same run, so views, registrations or
// queued refreshes that pile up with every switch show as a ratio above 1.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "Bundle.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvOpenDatabaseGuiCtrl.h"

namespace {

constexpr int kSwitches = 200;
constexpr int kMeasured = 10;

// A database with one account of 300 entries of the last weeks, so the overview has a list.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Switches.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    tm->beginBatchImport();
    for (int i = 0; i < 300; ++i)
      tm->addNewTransactionWithDateAmountToAccount(QDateTime::currentDateTime().addDays(-(i % 40)),
                                                   kvp::Decimal(i - 150), account);
    tm->endBatchImport();
  }
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

void BM_SectionSwitches(benchmark::State& state) {
  KvCOpenDatabaseManager* db = theWorld->db.get();
  double firstTotal = 0, lastTotal = 0;
  for (auto _ : state) {
    auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db);
    QApplication::processEvents();
    double first = 0, last = 0;
    for (int i = 0; i < kSwitches; ++i) {
      QElapsedTimer timer;
      timer.start();
      if (i % 2 == 0)
        controller->openOverviewGui(nullptr);
      else
        controller->openAccountGui(nullptr);
      // The switch's own work and the refresh it queues for the next turn.
      QApplication::processEvents();
      const double seconds = double(timer.nsecsElapsed()) / 1e9;
      if (i < kMeasured) first += seconds;
      if (i >= kSwitches - kMeasured) last += seconds;
    }
    state.SetIterationTime(last);
    firstTotal += first;
    lastTotal += last;
    controller->closeOpenDatabaseMainGUI();
    db->setOpenDatabaseGuiCtrl(nullptr);
  }
  state.counters["first10_ms"] =
      benchmark::Counter(firstTotal * 1000, benchmark::Counter::kAvgIterations);
  state.counters["last10_ms"] =
      benchmark::Counter(lastTotal * 1000, benchmark::Counter::kAvgIterations);
  state.counters["last10/first10"] = firstTotal > 0 ? lastTotal / firstTotal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("SectionSwitches_last10", BM_SectionSwitches)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theWorld = nullptr;
  return 0;
}
