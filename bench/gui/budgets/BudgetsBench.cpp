// A folder of 50 computed budgets shown in the budget pane (flattening, data sources, charts
// table, first paint at 1000 × 700), beside painting 50 chart views of prepared data sources.
// Goal: the folder ≤ 3 × the 50 charts.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BRChartDataSource.h"
#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvBudgetGuiCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCLeastAnalyserFactory.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvChartView.h"
#include "ManagedObjectContext.h"

namespace {

constexpr int kBudgets = 50;

// Makes the database create a real budget manager with the least analyser factory; the
// dynamic_cast in World relies on this type.
class BenchFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCBudgetManager>(manager, std::make_shared<KvCLeastAnalyserFactory>());
  }
};

// A database in a temporary folder with one list of 50 budgets. The folder object is declared
// first and so destroyed last, after the database that keeps its file there.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCBudgetManager* bm = nullptr;
  KvCDBudgetList* folder = nullptr;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Budgets.kvdb"))),
        std::make_shared<BenchFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    folder = bm->addNewBudgetListToBudgetList(nullptr);
    for (int i = 0; i < kBudgets; ++i) {
      KvCDBudget* budget = bm->addNewBudgetToBudgetList(folder);
      budget->setName(QStringLiteral("Budget %1").arg(i));
      // Cycles through types 0 to 3, so the folder mixes all four: types 0 and 1 occur 13 times, 2
      // and 3 occur 12 times.
      budget->setBudget_type(i % 4);
      budget->setUse_categories(false);
      budget->setUse_contacts(false);
    }
    while (bm->isComputing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Computed figures, so the pane asks for no computation.
    int i = 0;
    for (KvCDAnalyserListObject* member : folder->list_objects())
      if (auto* budget = dynamic_cast<KvCDBudget*>(member)) {
        // The counter rises before use, so the amounts run from 1 to 50 and the status in the next
        // line from 1, 2, 3 to 0 and round again.
        budget->current_remaining_amount = QVariant::fromValue(kvp::Decimal(++i));
        budget->current_budget_status = QVariant::fromValue(qint64(i % 4));
      }
  }
  ~World() {
    // The background thread has to finish before the database closes under it.
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

// Benchmark functions receive nothing but the state, so main passes the shared database through
// this pointer.
World* theWorld = nullptr;

void BM_FolderShown(benchmark::State& state) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // A new pane per iteration, so each one pays for building its elements and for its first
    // paint; the window around it is reused.
    KvBudgetGuiCtrl pane(theWorld->db.get());
    pane.addAsSubViewToContainerView(&window);
    pane.setBudgetsAndBurrentBudgetList({theWorld->folder}, theWorld->folder);
    window.render(&image);
    // A pane that made fewer charts would look faster than it is, so a wrong count marks the run
    // as failed.
    if (pane.chartDataSources().size() != size_t(kBudgets)) state.SkipWithError("charts missing");
    // Clears the pane out of the shared window before the next iteration adds another.
    pane.unloadGuiElements();
  }
}

void BM_FiftyCharts(benchmark::State& state) {
  // The sources are filled ahead of the loop, so the baseline times just the making, feeding and
  // painting of the views.
  std::vector<std::shared_ptr<BRChartDataSource>> sources;
  for (int i = 0; i < kBudgets; ++i) {
    auto source = std::make_shared<BRChartDataSource>(1, 1, 0);
    source->setChartTitle(QStringLiteral("Budget %1").arg(i));
    source->setTargetValue(100);
    // One value per chart, from 0 to 49 against the target of 100, so the bars differ in length.
    source->setFloatValueForRowColumn(float(i), 0, 0);
    source->setRowLabelStringAtIndex(QStringLiteral("Expenses\n%1 €").arg(i), 0);
    source->setColorCGForRow(QColor(200, 40, 40), 0);
    sources.push_back(source);
  }
  QImage image(960, 104, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (const auto& source : sources) {
      KvChartView chart;
      chart.resize(960, 104);
      chart.setChartType(5);
      chart.setDataSource(source);
      chart.render(&image);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Created after the QApplication, whose event loop its constructor needs, and therefore
  // destroyed before it.
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("FolderVsFiftyCharts/Ours", BM_FolderShown)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FolderVsFiftyCharts/Baseline", BM_FiftyCharts)
      ->Unit(benchmark::kMillisecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  // World is destroyed when main returns, so the pointer is cleared first.
  theWorld = nullptr;
  return result;
}
