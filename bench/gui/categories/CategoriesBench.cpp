// The category tree of 2,000 categories: opening and closing one branch of 200 sub-categories
// beside inserting and removing the same number of rows of simple cells in a bare table, and
// beside a full rebuild of the tree; and 300 menu images of 16 x 16 at scale 1, rendered and
// then answered from the categories' caches.
// Goals: branch ≤ 1.5 × the bare table, branch ≤ 0.2 × the rebuild, cached round ≤ 0.05 × the
// rendering round.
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
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoryDataSource.h"
#include "KvCategorySymbolView.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "ManagedObjectContext.h"

namespace {

constexpr int kBranch = 200;
constexpr int kOtherRoots = 18;
constexpr int kPerRoot = 99;  // 1 + 200 + 18 × 100 = 2,001 categories
// Taken from the first children made under the other roots: 99 from each of the first three and 3
// from the fourth.
constexpr int kImages = 300;

// Makes the database create a real category manager, the type to which World casts it.
class BenchCategoryFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
};

// Holds the shared tree: one root with 200 children, whose branch is opened and closed, and 18
// open roots with 99 children each. The temporary folder is declared first, so it outlives the
// database inside it.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCCategoryManager* cm = nullptr;
  KvCDCategory* big = nullptr;
  QList<KvCDCategory*> menuCategories;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Tree.kvdb"))),
        std::make_shared<BenchCategoryFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    // Removes the categories a new database already has, so that the row counts depend on this
    // setup alone. value_or returns a list of its own, so deleting does not disturb the loop, and
    // no categories means an empty loop.
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      db->managedObjectContext()->deleteObject(category);
    big = cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Big"), nullptr);
    for (int i = 0; i < kBranch; ++i)
      cm->addNewCategoryWithNameSuperCategory(
          QStringLiteral("Big %1").arg(i, 3, 10, QLatin1Char('0')), big);
    for (int r = 0; r < kOtherRoots; ++r) {
      KvCDCategory* root =
          cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Root %1").arg(r), nullptr);
      for (int i = 0; i < kPerRoot; ++i) {
        KvCDCategory* child = cm->addNewCategoryWithNameSuperCategory(
            QStringLiteral("Root %1 child %2").arg(r).arg(i, 2, 10, QLatin1Char('0')), root);
        if (menuCategories.size() < kImages) menuCategories << child;
      }
      // The other roots are open so that their 1,782 children count as rows; the big root is not
      // opened here, since that is what the branch benchmark does.
      root->setShows_subcategories(true);
    }
    // Applies the deletions and insertions now, so that this work does not fall into the first
    // timed iteration.
    db->managedObjectContext()->processPendingChanges();
  }
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

// A source of plain rows whose number is set from outside. The benchmark changes count and then
// reloads the table to show or hide 200 rows.
struct BareSource : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 40; }
  // Reuses a cell the table offers under the identifier and makes one if there is none. A new cell
  // gets that identifier as its object name, so it can be found again, and since every cell here
  // has the same class the static_cast holds.
  QWidget* viewForRow(KvTableView& table, int row) override {
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 300, 40));
      cell->setObjectName(QStringLiteral("cell"));
    }
    // Set on reused cells too, which still show the title of their former row.
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

// The tree shown in a table of 300 × 800 points.
struct Tree {
  // Declared before the source, so the source is destroyed first, while the table it points to
  // still exists.
  KvTableView table{QRectF(0, 0, 300, 800)};
  KvCategoryDataSource source{nullptr};
  Tree() {
    table.resize(300, 800);
    source.setCategoryTableView(&table);
    source.setOpenDatabaseManager(theWorld->db.get());
    table.show();
    // Handles the events that showing the table has queued, which would otherwise land in the
    // first iteration.
    QCoreApplication::processEvents();
  }
};

// One iteration is two toggles, an opening and a closing, so the tree ends as it began and every
// iteration does the same work.
void BM_BranchOurs(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    tree.source.changeCategoryOpenStateFor(theWorld->big);
    tree.source.changeCategoryOpenStateFor(theWorld->big);
  }
}

void BM_BranchBareTable(benchmark::State& state) {
  BareSource source;
  // Starts with the row count of the tree while the big branch is closed: 2,001 − 200 = 1,801.
  source.count = int(theWorld->cm->allCategories()->size()) - kBranch;
  KvTableView table(QRectF(0, 0, 300, 800));
  table.resize(300, 800);
  table.setDataSource(&source);
  table.reloadData();
  table.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    // Goes from 1,801 rows to 2,001 and back, matching the two toggles of the branch benchmark.
    source.count += kBranch;
    table.reloadData();
    source.count -= kBranch;
    table.reloadData();
  }
}

void BM_Rebuild(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    // Rebuilds twice because a branch iteration also changes the tree twice; a single rebuild
    // would double the ratio.
    tree.source.rebuildData();
    tree.source.rebuildData();
  }
}

void BM_ImagesRendered(benchmark::State& state) {
  for (auto _ : state) {
    // Emptying the caches lies outside the timer, which is why this benchmark reports its own
    // time. Without it, just the first iteration would render.
    for (KvCDCategory* category : theWorld->menuCategories) category->cleanImageRepsCache();
    QElapsedTimer timer;
    timer.start();
    for (KvCDCategory* category : theWorld->menuCategories)
      benchmark::DoNotOptimize(
          KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 1,
                                                                                         category));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}

// Asks for each image once before the loop, so the timed rounds find it in the cache whichever
// benchmark ran before. Size and scale must be the same in both passes for that.
void BM_ImagesCached(benchmark::State& state) {
  for (KvCDCategory* category : theWorld->menuCategories)
    KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 1,
                                                                                   category);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (KvCDCategory* category : theWorld->menuCategories)
      benchmark::DoNotOptimize(
          KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 1,
                                                                                         category));
    // SetIterationTime takes seconds, so the nanoseconds are divided by 1e9. It counts because the
    // benchmark is registered with UseManualTime.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  // The benchmarks reach the tree through this pointer, so it has to be set before they run.
  theWorld = &world;
  // "<case>/Ours" against "<case>/Baseline": the ratio line gives each goal.
  benchmark::RegisterBenchmark("BranchVsBareTable/Ours", BM_BranchOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BranchVsBareTable/Baseline", BM_BranchBareTable)
      ->Unit(benchmark::kMillisecond);
  // The same function as in the first pair, registered again because each ratio needs an "Ours"
  // and a "Baseline" under one name.
  benchmark::RegisterBenchmark("BranchVsRebuild/Ours", BM_BranchOurs)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BranchVsRebuild/Baseline", BM_Rebuild)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CachedVsRenderedImages/Ours", BM_ImagesCached)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CachedVsRenderedImages/Baseline", BM_ImagesRendered)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  // Cleared while World still exists, so the pointer does not outlast it.
  theWorld = nullptr;
  return result;
}
