// The stock pane's lists and folder chart beside their bare toolkit counterparts.
// Goals: a price list of 2,500 records shown and first painted ≤ 3 × a bare table of 2,500
// simple cells; the re-sort after one record's date changed, selection kept, ≤ 1.5 × sorting the
// records alone plus one reload; a folder of 40 stocks built and painted with its chart ≤ 2 ×
// painting the same chart data source in a bare chart view.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "BRChartDataSource.h"
#include "BRChartStockChartFactory.h"
#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvChartView.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvStockEntryListGuiCtrl.h"
#include "KvStockGuiCtrl.h"
#include "KvTableView.h"
#include "ManagedObjectContext.h"

namespace {

// Besides the number of records, kRecords marks the end of the time line: the chart interval, the
// folder's prices and the moved record's new date are all counted from it.
constexpr int kRecords = 2500;
constexpr int kStocks = 40;

// Replaces just the stock manager of the ledger factory, to hand it a chart factory. BM_BareChart
// depends on this, since it needs a BRChartDataSource from the manager.
class BenchFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCStockManager>(manager, nullptr,
                                             std::make_shared<BRChartStockChartFactory>());
  }
};

QDateTime dayAt(int d) { return QDateTime(QDate(2019, 1, 1).addDays(d), QTime(12, 0), Qt::UTC); }

// The depot shared by all benchmarks: one stock with a long history for the list benchmarks, and a
// folder of 40 stocks with short histories for the chart benchmarks. dir precedes db, so the
// folder on disk outlives the database object.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCStockManager* sm = nullptr;
  KvCDStock* history = nullptr;
  KvCDStockList* folder = nullptr;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Depot.kvdb"))),
        std::make_shared<BenchFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    sm = dynamic_cast<KvCStockManager*>(db->stockManager());
    // Called although the database stays open; the manager goes on being used for everything
    // below.
    sm->databaseWillBeClosed();  // no quote refresh
    // The interval runs from day 2,440 to day 2,500. BM_BareChart reads it back from the manager,
    // so its chart covers the same dates.
    sm->setCachedChartIntervallStartDate(dayAt(kRecords - 60));
    sm->setCachedChartIntervallEndDate(dayAt(kRecords));
    history = sm->addNewStockToStockList(nullptr);
    history->setName(QStringLiteral("History"));
    for (int d = 0; d < kRecords; ++d) addEntry(history, d);
    folder = sm->addNewStockListToStockList(nullptr);
    for (int i = 0; i < kStocks; ++i) {
      KvCDStock* s = sm->addNewStockToStockList(folder);
      s->setName(QStringLiteral("Stock %1").arg(i));
      // Each stock gets 70 prices, shifted by one day per stock: stock 0 covers days 2,430 to
      // 2,499 and stock 39 days 2,469 to 2,538. All of them overlap the chart interval, but with
      // different numbers of points.
      for (int d = kRecords - 70; d < kRecords; ++d) addEntry(s, d + i);
    }
  }
  void addEntry(KvCDStock* s, int d) {
    KvCDStockEntry* e = KvCDStockEntry::insertNewObjectInContext(db->managedObjectContext());
    e->setStock(s);
    e->setDate(dayAt(d));
    // A sine wave between 40 and 60, the same in every run. Day 10 gives 50 + 10 × sin(1) = 58.41.
    // Going through text with two decimals keeps the binary rounding of the double out of the
    // Decimal.
    const kvp::Decimal close =
        kvp::Decimal::fromString(QString::number(50 + 10 * std::sin(d * 0.1), 'f', 2));
    e->setOpen_amount(close);
    e->setClose_amount(close);
  }
  ~World() {
    // Background work on the database must end before it is closed.
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

void BM_PriceListShown(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
  KvStockGuiCtrl main(theWorld->db.get());
  for (auto _ : state) {
    // The list is built, painted and destroyed within the timing, while the main controller,
    // window and image are reused.
    KvStockEntryListGuiCtrl list(&main, theWorld->history);
    list.contentView()->setParent(&window);
    list.contentView()->setFrame(QRectF(0, 0, 900, 700));
    // setParent hides a widget, and render leaves hidden children out, so without show the image
    // would lack the list. The window itself is never shown.
    list.contentView()->show();
    window.render(&image);
    if (list.records().size() != kRecords) state.SkipWithError("records missing");
  }
}

// The simplest data source for a table of the price list's length, so that the baseline measures
// the table and hardly anything of its content.
class SimpleRows : public KvTableViewDataSource {
 public:
  // One row more than there are records, because the price list has a row ahead of its first
  // record; the re-sort benchmark therefore adds 1 to get from record to row.
  int numberOfRowsInTableView(KvTableView&) override { return kRecords + 1; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 30; }
  QWidget* viewForRow(KvTableView& table, int row) override {
    // A cell the table can hand out again is reused. A new one gets the requested identifier as
    // its object name, and since a reused cell still carries its old title, the title is set in
    // both cases.
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("simple")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 200, 30));
      cell->setObjectName(QStringLiteral("simple"));
    }
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

void BM_BareTableShown(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
  SimpleRows rows;
  for (auto _ : state) {
    KvTableView table(QRectF(0, 0, 619, 664), &window);
    table.setDataSource(&rows);
    table.reloadData();
    table.show();
    window.render(&image);
    // Detaches the data source before the table is destroyed at the end of the iteration; rows
    // itself lives on for the next table.
    table.setDataSource(nullptr);
  }
}

void BM_ResortKeepingSelection(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  KvStockGuiCtrl main(theWorld->db.get());
  KvStockEntryListGuiCtrl list(&main, theWorld->history);
  list.contentView()->setParent(&window);
  list.contentView()->setFrame(QRectF(0, 0, 900, 700));
  // The record at index 1,250, shown in row 1,251. The selection is set once, before the loop, and
  // has to survive all re-sorts.
  auto* moved = static_cast<KvCDStockEntry*>(list.records().at(kRecords / 2));
  list.selectRow(kRecords / 2 + 1);
  const QDateTime original = moved->date();
  bool late = false;
  for (auto _ : state) {
    state.PauseTiming();
    late = !late;
    // Day 2,505 is later than any other record of this stock, so the record travels from the
    // middle to one end of the list and back in turn. Changing the date is not timed.
    moved->setDate(late ? dayAt(kRecords + 5) : original);
    state.ResumeTiming();
    list.resortAndReloadTableViewDataAndPreserveSelection(true);
  }
  // Checked once at the end: the selected row, less the leading one, must still lead to the moved
  // record wherever it now stands.
  if (list.records().at(list.selectedRow() - 1) != moved) state.SkipWithError("selection lost");
  // The record belongs to the shared world, so its date is put back for the runs that follow.
  moved->setDate(original);
}

void BM_SortAndReload(benchmark::State& state) {
  QWidget window;
  window.resize(900, 700);
  KvStockGuiCtrl main(theWorld->db.get());
  KvStockEntryListGuiCtrl list(&main, theWorld->history);
  list.contentView()->setParent(&window);
  list.contentView()->setFrame(QRectF(0, 0, 900, 700));
  // A copy, so the sort below leaves the controller's own order untouched. The controller is here
  // to provide a table of the same kind for the reload.
  QList<kvp::ManagedObject*> records = list.records();
  auto* moved = static_cast<KvCDStockEntry*>(records.at(kRecords / 2));
  const QDateTime original = moved->date();
  bool late = false;
  for (auto _ : state) {
    state.PauseTiming();
    late = !late;
    moved->setDate(late ? dayAt(kRecords + 5) : original);
    state.ResumeTiming();
    std::stable_sort(records.begin(), records.end(),
                     [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                       // Newest first. The strict comparison leaves records of equal date in their
                       // previous order, as stable_sort promises.
                       return static_cast<const KvCDStockEntry*>(a)->date() >
                              static_cast<const KvCDStockEntry*>(b)->date();
                     });
    list.tableView()->reloadData();
  }
  moved->setDate(original);
}

void BM_FolderShown(benchmark::State& state) {
  QWidget window;
  window.resize(1000, 700);
  QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    KvStockGuiCtrl pane(theWorld->db.get());
    pane.addAsSubViewToContainerView(&window);
    // The pane is given the folder, not its stocks; the check below expects it to have resolved
    // the folder into all 40.
    pane.setStocks({theWorld->folder});
    window.render(&image);
    if (pane.currentStocks().size() != kStocks) state.SkipWithError("stocks missing");
    // The pane is unloaded before it is destroyed, so the reused window is ready for the next one.
    // This teardown counts towards the time.
    pane.unloadGuiElements();
  }
}

void BM_BareChart(benchmark::State& state) {
  QList<KvCDStock*> stocks;
  // The cast holds because World puts nothing but stocks into this folder.
  for (KvCDStockListObject* member : theWorld->folder->list_objects())
    stocks << static_cast<KvCDStock*>(member);
  // The data source is made once, outside the timing, so the baseline is the bare cost of creating
  // and painting a chart view. If the cast yields null there is nothing to paint, and the
  // benchmark is skipped.
  auto source = std::dynamic_pointer_cast<BRChartDataSource>(
      theWorld->sm->chartDataSourceForStocksStartDateEndDate(
          stocks, theWorld->sm->cachedChartIntervallStartDate(),
          theWorld->sm->cachedChartIntervallEndDate()));
  if (!source) {
    state.SkipWithError("no chart");
    return;
  }
  QImage image(1000, 478, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    KvChartView chart;
    chart.resize(1000, 478);
    chart.setChartType(2);
    chart.setDataSource(source);
    chart.render(&image);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which chooses its platform plugin when it is built. The
  // resources folder is likewise set before the world and any controller exist.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  // The part before the slash pairs a measurement with its counterpart, and the part after it is
  // the word handed to runWithRatios. A new pair has to keep to this pattern.
  benchmark::RegisterBenchmark("PriceList2500/Ours", BM_PriceListShown)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PriceList2500/Baseline", BM_BareTableShown)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ResortOneDate/Ours", BM_ResortKeepingSelection)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ResortOneDate/Baseline", BM_SortAndReload)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Folder40/Ours", BM_FolderShown)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Folder40/Baseline", BM_BareChart)->Unit(benchmark::kMillisecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
