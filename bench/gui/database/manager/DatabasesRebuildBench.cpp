// The database-manager window told that the databases changed: the grid's rebuild, its layout
// and one paint of the window, with 60 database packages against 6. The time should grow with
// the number of tiles, not faster.
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "BenchHome.h"
#include "Bundle.h"
#include "KvCDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"

namespace {

// A folder with the given number of databases and a manager window showing them. The destructor
// closes the window first, while the manager and the folder still exist.
struct Shelf {
  QTemporaryDir dir;
  std::unique_ptr<KvCDatabaseManager> manager;
  KvDatabaseGuiCtrl ctrl;
  explicit Shelf(int count) {
    manager = std::make_unique<KvCDatabaseManager>(dir.path(), nullptr);
    for (int i = 0; i < count; ++i)
      manager->createNewDatabaseWithName(QStringLiteral("Household %1").arg(i));
    ctrl.showDatabaseManagerGui(manager.get());
    QApplication::processEvents();
  }
  ~Shelf() { ctrl.closeDatabaseManagerGui(); }
};

// Keyed by the number of databases, which is also the benchmark's argument.
std::map<int, std::unique_ptr<Shelf>>* theShelves = nullptr;

void BM_AvailableDatabasesDidChange(benchmark::State& state) {
  // at() throws for an unknown key, so every Arg registered in main needs a shelf of that count.
  Shelf& shelf = *theShelves->at(int(state.range(0)));
  QWidget* window = shelf.ctrl.window();
  QImage picture(window->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    shelf.ctrl.availableDatabasesDidChange();
    // render() draws over what is already there, so the picture is cleared to give each pass the
    // same start.
    picture.fill(Qt::transparent);
    window->render(&picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
  // Reports how many databases the manager really lists, so the timing can be read against the
  // intended 6 or 60.
  state.counters["databases"] = double(shelf.manager->availableDatabases().size());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  std::map<int, std::unique_ptr<Shelf>> shelves;
  // Both shelves are built before any benchmark runs, which keeps creating databases and opening
  // windows out of the timings.
  for (const int count : {6, 60}) shelves[count] = std::make_unique<Shelf>(count);
  theShelves = &shelves;
  benchmark::RegisterBenchmark("AvailableDatabasesDidChange", BM_AvailableDatabasesDidChange)
      ->Arg(6)
      ->Arg(60)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theShelves = nullptr;
  return 0;
}
