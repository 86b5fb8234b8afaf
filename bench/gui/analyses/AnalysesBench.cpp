// The analyses list over a tree of 2,000 objects (200 open folders of 9 charts each): the rebuild
// that follows the charts manager's analysesListsUpdated, with the visible rows painted, beside a
// bare table reloading and painting as many simple cells of the same height; and 200 charts
// selected one after the other in the section, the last 20 beside the first 20 (a registry that
// kept every cell it ever had would make the later selections slower).
// Goals: rebuild ≤ 2 × the bare table, last 20 selections ≤ 1.2 × the first 20.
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
#include "KvAnalysesListDatasource.h"
#include "KvAnalysesSectionGuiCtrl.h"
#include "KvCChartsManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReportsManager.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "ManagedObjectContext.h"

namespace {

constexpr int kFolders = 200;
constexpr int kChartsPerFolder = 9;  // 200 + 200 × 9 = 2,000 objects
// Must not exceed kFolders, as each folder contributes one chart to the selection.
constexpr int kSelected = 200;
constexpr int kWindow = 20;

// Supplies the concrete charts and reports managers that World casts to.
class BenchAnalysesFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCChartsManagerInterface> newChartsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCChartsManager>(manager);
  }
  std::unique_ptr<KvCReportsManagerInterface> newReportsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCReportsManager>(manager);
  }
};

struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCChartsManager* charts = nullptr;
  // The first chart of each folder, 200 in all, so that each selection moves on to another folder.
  QList<KvCDChart*> selectable;
  int objects = 0;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Analyses.kvdb"))),
        std::make_shared<BenchAnalysesFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    charts = dynamic_cast<KvCChartsManager*>(db->chartsManager());
    auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    KvCDAnalysesList* root = charts->mainAnalysesList();
    // Clears charts and reports already on the main list, so that they do not add to the generated
    // objects.
    for (KvCDAnalyserListObject* object : root->list_objects()) {
      if (auto* c = dynamic_cast<KvCDChart*>(object)) charts->deleteChart(c);
      if (auto* r = dynamic_cast<KvCDReport*>(object)) reports->deleteReport(r);
    }
    for (int f = 0; f < kFolders; ++f) {
      KvCDAnalysesList* folder = charts->addNewAnalysesListToAnalysesList(nullptr);
      folder->setName(QStringLiteral("Folder %1").arg(f));
      // The folder is opened so that its charts appear as rows; the count in objects assumes this.
      folder->setIs_open(true);
      for (int c = 0; c < kChartsPerFolder; ++c) {
        KvCDChart* chart = charts->addNewChartToAnalysesList(folder);
        chart->setName(QStringLiteral("Chart %1.%2").arg(f).arg(c));
        if (c == 0) selectable << chart;
      }
    }
    // 200 × (1 + 9) = 2,000, which the bare table uses as its number of rows.
    objects = kFolders * (1 + kChartsPerFolder);
    db->managedObjectContext()->processPendingChanges();
  }
  // Waits for the background thread before closing, and the temporary folder is deleted only after
  // that.
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

// Draws the widget and its children into an image, independent of the screen. The widget's own
// background is not requested, so the white fill stands in for it. Both rebuild cases paint
// through here and carry the same cost.
QImage paint(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The least a table needs: a row count, a height and a title. The height comes from the analyses
// list, so an equal area shows equally many rows in both cases.
struct BareSource : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override {
    return KvAnalysesListDatasource::rowHeight();
  }
  QWidget* viewForRow(KvTableView& table, int row) override {
    // Asks the table for a reusable cell first. The static_cast is sound because this source gives
    // the identifier to one cell type only.
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell =
          new KvSimpleTableViewCellView(QRectF(0, 0, 300, KvAnalysesListDatasource::rowHeight()));
      cell->setObjectName(QStringLiteral("cell"));
    }
    // Set on every call, since a reused cell still carries the title of its former row.
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

// The section with its list of 300 × 800 points and its panes beside it.
struct Section {
  // Declared before section and so destroyed after it.
  QWidget window;
  KvAnalysesSectionGuiCtrl section{nullptr};
  Section() {
    window.resize(900, 800);
    // The database is set before the views are loaded, so they are built with their data at hand.
    section.setOpenDatabaseManager(theWorld->db.get());
    section.loadOrganizerGuiElements();
    section.loadContentGuiElements();
    section.currentOrganizerView()->setParent(&window);
    section.currentOrganizerView()->setGeometry(0, 0, 300, 800);
    section.currentContentView()->setParent(&window);
    section.currentContentView()->setGeometry(300, 0, 600, 800);
    window.show();
    QCoreApplication::processEvents();
  }
  // Detaches the section from the database, which lives on in World for the next benchmark.
  ~Section() { section.setOpenDatabaseManager(nullptr); }
  QWidget& list() { return *section.analysesTableView(); }
};

void BM_RebuildOurs(benchmark::State& state) {
  // Has to exist before the loop, because the update below reaches the list through the shown
  // section.
  Section shown;
  for (auto _ : state) {
    // Makes the charts manager announce changed lists, and the list rebuilds in answer; the
    // painting that follows is part of the measured time.
    theWorld->charts->guiUpdateAnalysesLists();
    benchmark::DoNotOptimize(paint(shown.list()));
  }
}

void BM_RebuildBareTable(benchmark::State& state) {
  // Declared before the table, which is given its address, so it outlives the table.
  BareSource source;
  source.count = theWorld->objects;
  KvTableView table(QRectF(0, 0, 300, 800));
  table.resize(300, 800);
  table.setDataSource(&source);
  // The first load happens outside the loop, which then measures reloading a table that is already
  // filled.
  table.reloadData();
  table.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    table.reloadData();
    benchmark::DoNotOptimize(paint(table));
  }
}

// Selects the 200 charts in turn; times the selections [from, from + kWindow).
void selectCharts(benchmark::State& state, int from) {
  // A new section for each run of the benchmark, so the selections of an earlier case have not
  // touched it.
  Section shown;
  KvAnalysesListDatasource& list = *shown.section.analysesListDatasource();
  for (auto _ : state) {
    double seconds = 0;
    // Each iteration goes through all 200 charts, whichever window is timed. With from = 180 the
    // selections 180 to 199 count, and the 180 before them only build up the history.
    for (int i = 0; i < kSelected; ++i) {
      QElapsedTimer timer;
      timer.start();
      list.selectObject(theWorld->selectable.at(i));
      // Kept inside the timer, so work that a selection puts off to the event loop is counted with
      // it.
      QCoreApplication::processEvents();
      if (i >= from && i < from + kWindow) seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    // The sum over the 20 selections in the window, not the time of one.
    state.SetIterationTime(seconds);
  }
}

void BM_SelectLast(benchmark::State& state) { selectCharts(state, kSelected - kWindow); }
void BM_SelectFirst(benchmark::State& state) { selectCharts(state, 0); }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Created after the application object and so destroyed before it, which the widgets and the
  // database need.
  World world;
  theWorld = &world;
  // "<case>/Ours" against "<case>/Baseline": the ratio line gives each goal.
  benchmark::RegisterBenchmark("RebuildVsBareTable/Ours", BM_RebuildOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RebuildVsBareTable/Baseline", BM_RebuildBareTable)
      ->Unit(benchmark::kMillisecond);
  // The later selections take the place of Ours, so the ratio says how many times as long they
  // take as the first ones: 12 ms against 10 ms gives 1.2, just within the goal.
  benchmark::RegisterBenchmark("LastVsFirstSelections/Ours", BM_SelectLast)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LastVsFirstSelections/Baseline", BM_SelectFirst)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // The word names the second half of each pair and must match the registered names.
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
