// The categories filter popover over 1,000 categories, every one open, refreshed as after a
// click (rows rebuilt from the category tree, the list reloaded), beside reloading a bare table
// of 1,000 rows of the same height.
// Goal: refresh ≤ 2 × the bare table.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCCategoryManager.h"
#include "KvCDBudget.h"
#include "KvCDCategory.h"
#include "KvCLeastAnalyserFactory.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "ManagedObjectContext.h"

namespace {

constexpr int kRoots = 20;
constexpr int kChildren = 49;  // 20 × (1 + 49) = 1,000 categories

// Supplies the concrete category and budget managers that World casts to below. With other classes
// those casts would give null.
class BenchFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCCategoryManager>(manager);
  }
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCBudgetManager>(manager, std::make_shared<KvCLeastAnalyserFactory>());
  }
};

// A database holding exactly the 1,000 categories of the benchmark and one budget for the popover
// to work on.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCCategoryManager* cm = nullptr;
  KvCBudgetManager* bm = nullptr;
  KvCDBudget* budget = nullptr;
  QList<KvCDCategory*> roots;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Filters.kvdb"))),
        std::make_shared<BenchFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    // Removes the categories a new database may already have, so that only those made below are
    // counted. value_or turns a missing list into an empty one.
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      db->managedObjectContext()->deleteObject(category);
    for (int r = 0; r < kRoots; ++r) {
      KvCDCategory* root =
          cm->addNewCategoryWithNameSuperCategory(QStringLiteral("Root %1").arg(r), nullptr);
      roots << root;
      // The child number is padded to two digits, as in "Root 3 child 07", so that sorting by name
      // keeps the children in number order.
      for (int i = 0; i < kChildren; ++i)
        cm->addNewCategoryWithNameSuperCategory(
            QStringLiteral("Root %1 child %2").arg(r).arg(i, 2, 10, QLatin1Char('0')), root);
    }
    budget = bm->addNewBudgetToBudgetList(nullptr);
    budget->setIs_all_categories(false);
    // Has the context work through the deletions and additions now, before anything is measured.
    db->managedObjectContext()->processPendingChanges();
  }
  // Background work has to finish before the database closes. The temporary folder is removed
  // later, as the first member declared.
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

World* theWorld = nullptr;

// Feeds the bare table 1,000 rows of 22, or 22,000 in height. Its view is 244 high, so about 11
// rows show at a time.
struct BareSource : KvTableViewDataSource {
  int count = 1000;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 22; }
  QWidget* viewForRow(KvTableView& table, int row) override {
    // The static cast is unchecked: it holds as long as only the cells made below go by the name
    // "cell" in this table.
    auto* cell = static_cast<KvSimpleTableViewCellView*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("cell")));
    if (!cell) {
      cell = new KvSimpleTableViewCellView(QRectF(0, 0, 260, 22));
      cell->setObjectName(QStringLiteral("cell"));
    }
    // A reused cell still has its former row's text, so the title is set each time.
    cell->setTitle(QStringLiteral("Row %1").arg(row));
    return cell;
  }
};

void BM_PopoverRefresh(benchmark::State& state) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  auto* anchor = new QWidget(&window);
  anchor->setGeometry(10, 10, 20, 20);
  KvAnalyserObjectCategoriesGuiCtrl ctrl;
  ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, theWorld->budget,
                                                               theWorld->bm);
  // This toggles rather than opens, so it relies on every root starting closed. One root left
  // closed would hide 49 rows and leave 951, which the check below catches.
  for (KvCDCategory* root : theWorld->roots) ctrl.toggleIndicatorForCategory(root);
  QCoreApplication::processEvents();
  // After SkipWithError the loop below makes no passes, so control still reaches closeSettings.
  if (ctrl.objectsArray().size() < 1000) state.SkipWithError("not every category listed");
  for (auto _ : state) ctrl.refresh();
  ctrl.closeSettings();
}

void BM_BareTableReload(benchmark::State& state) {
  BareSource source;
  KvTableView table(QRectF(0, 0, 260, 244));
  table.resize(260, 244);
  table.setDataSource(&source);
  // The first load, the showing and the queued events come before the loop, so the timed reloads
  // work on a table that is already set up.
  table.reloadData();
  table.show();
  QCoreApplication::processEvents();
  for (auto _ : state) table.reloadData();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  // Declared after the application object, so the database closes before the application goes.
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("CategoriesRefreshVsBareTable/Ours", BM_PopoverRefresh)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CategoriesRefreshVsBareTable/Baseline", BM_BareTableReload)
      ->Unit(benchmark::kMicrosecond);
  // "Baseline" is the ending of the second benchmark's name, so the two must be renamed together.
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
