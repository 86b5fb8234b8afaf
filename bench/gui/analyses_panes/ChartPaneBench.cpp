// The chart pane over a ledger of 10,000 entries in 5 years on two accounts: showing the pane for
// a monthly bars chart of the expenses (built, fed and painted) beside a bare chart view showing
// the same data source, and 100 changes of the chart type through the chart settings popover,
// the last 10 beside the first 10 (a pane or popover that kept something per change would make
// the later changes slower).
// Goals: the pane ≤ 1.5 × the bare chart view; last 10 changes ≤ 1.2 × the first 10.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "ChartSourceOfMatrix.h"
#include "KvCAccountsManager.h"
#include "KvCAnalyserManager.h"
#include "KvCChartsManager.h"
#include "KvCDAccount.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvChartContentGuiCtrl.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartView.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "ManagedObjectContext.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kDays = 5 * 365;
constexpr int kChanges = 100;
constexpr int kWindow = 10;

class PanesFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCAnalyserManagerInterface> newAnalyserManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCAnalyserManager>(manager);
  }
  std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCChartsManager>(manager);
  }
};

struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCChartsManager* charts = nullptr;
  KvCDChart* chart = nullptr;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Panes.kvdb"))),
        std::make_shared<PanesFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    KvCDAccount* card = accounts->addNewAccountToAccountList(nullptr);
    for (KvCDAccount* account : {giro, card})
      accounts->changeCurrencyForAccount(QStringLiteral("EUR"), account);
    const QDateTime last = QDateTime::currentDateTime();
    for (int i = 0; i < kEntries; ++i) {
      const QDateTime date = last.addDays(-qint64(i) * kDays / kEntries);
      const qint64 cents = i % 7 == 0 ? 250000 : -(1000 + (i * 7919) % 20000);
      tm->addNewTransactionWithDateAmountToAccount(
          date, kvp::Decimal(cents).multiplyingByPowerOf10(-2), i % 3 ? giro : card);
    }
    db->managedObjectContext()->processPendingChanges();
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    chart = charts->addNewChartToAnalysesList(nullptr);
    charts->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), chart);
    charts->changeIsAutoActiveAccountsForAnalyserObject(true, chart);
    charts->setTimePeriodStartDateEndDateForAnalyserObject(-1, last.addDays(-kDays), last, chart);
    charts->changeChartDatasourceTypeForChart(2, chart);
    charts->changeChartTypeForChart(2, chart);
    charts->changeChartPackDataModeForChart(2, chart);
  }
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

QImage paint(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The pane made, fed and painted as the section shows it for a selected chart.
void BM_PaneShown(benchmark::State& state) {
  QWidget container;
  container.resize(800, 600);
  container.show();
  for (auto _ : state) {
    KvChartContentGuiCtrl pane;
    pane.loadGui();
    pane.setChartMgr(theWorld->charts);
    pane.setChart(theWorld->chart);
    pane.addToContainerView(&container);
    benchmark::DoNotOptimize(paint(container));
    pane.setChartMgr(nullptr);
  }
}

// A chart view of the pane's chart size with the same data source, painted.
void BM_BareChartView(benchmark::State& state) {
  QWidget container;
  container.resize(800, 600);
  container.show();
  for (auto _ : state) {
    KvChartView view(&container);
    view.setGeometry(20, 20, 760, 560);
    view.setChartType(3);
    view.setDataSource(
        chartSourceOfMatrix(theWorld->charts->chartDataSourceForChart(theWorld->chart)));
    view.update();
    view.show();
    benchmark::DoNotOptimize(paint(container));
  }
}

// 100 type changes through the open popover; times the changes [from, from + kWindow).
void changeTypes(benchmark::State& state, int from) {
  QWidget container;
  container.resize(800, 600);
  container.show();
  KvChartContentGuiCtrl pane;
  pane.loadGui();
  pane.setChartMgr(theWorld->charts);
  pane.setChart(theWorld->chart);
  pane.addToContainerView(&container);
  pane.showChartSettings(pane.chartSettingsBtn());
  KvPopUpButton* types = pane.chartSettingsCtrl()->chartTypePopUp();
  for (auto _ : state) {
    double seconds = 0;
    for (int i = 0; i < kChanges; ++i) {
      QElapsedTimer timer;
      timer.start();
      types->menu()->itemWithTag(i % 3)->trigger();  // steps, lines, bars in turn
      benchmark::DoNotOptimize(paint(container));
      if (i >= from && i < from + kWindow) seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    state.SetIterationTime(seconds);
  }
  pane.chartSettingsCtrl()->closeSettings();
  pane.setChartMgr(nullptr);
}

void BM_ChangesLast(benchmark::State& state) { changeTypes(state, kChanges - kWindow); }
void BM_ChangesFirst(benchmark::State& state) { changeTypes(state, 0); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  // "<case>/Ours" against "<case>/Baseline": the ratio line gives each goal.
  benchmark::RegisterBenchmark("PaneVsChartView/Ours", BM_PaneShown)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PaneVsChartView/Baseline", BM_BareChartView)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LastVsFirstTypeChanges/Ours", BM_ChangesLast)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LastVsFirstTypeChanges/Baseline", BM_ChangesFirst)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
