// Selecting panes in the Database section's list of a database with 30 FinTS providers: a
// provider row (the old pane unloads, the new one builds its controls and the content area is
// painted once) beside the general row of the same list, in the same run. The goal: a provider
// row takes at most twice as long as the general row.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "Bundle.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCDHBCIProvider.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvView.h"

namespace {

constexpr int kProviders = 30;
constexpr int kSelections = 40;

// A database with 30 FinTS providers, its Database section hosted in a shown window.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  QWidget window;
  std::unique_ptr<KvDBSettingsSectionGuiCtrl> section;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Panes.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    for (int i = 0; i < kProviders; ++i) {
      KvCDHBCIProvider* provider = online->addNewHBCIProvider();
      online->changeBankIdFor(QStringLiteral("1203%1").arg(i, 4, 10, QLatin1Char('0')), provider);
      online->changeUserIdFor(QStringLiteral("user%1").arg(i), provider);
      online->changeTitleForOnlineProvider(QStringLiteral("Access %1").arg(i), provider);
      provider->setCountry_id(280);
    }
    KvDBSettingsPaneServices::install(std::make_shared<KvAppDBSettingsPaneServices>());
    window.resize(1000, 700);
    section = std::make_unique<KvDBSettingsSectionGuiCtrl>(nullptr);
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
    section->loadContentGuiElements();
    QWidget* organizer = section->currentOrganizerView();
    QWidget* content = section->currentContentView();
    organizer->setParent(&window);
    content->setParent(&window);
    dynamic_cast<kvp::ViewInterface*>(organizer)->setFrame(QRectF(0, 0, 250, 700));
    dynamic_cast<kvp::ViewInterface*>(content)->setFrame(QRectF(250, 0, 750, 700));
    organizer->show();
    content->show();
    window.show();
    QApplication::processEvents();
  }
  ~World() {
    section.reset();
    QApplication::processEvents();
    KvDBSettingsPaneServices::install(nullptr);
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  KvSettingsOrganizerDataSource* list() const {
    return dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource());
  }
};

World* theWorld = nullptr;
double generalSeconds = 0;

// Alternates between two rows; each selection unloads one pane, loads the other and paints.
double selectAlternately(int first, int second) {
  KvSettingsOrganizerDataSource* list = theWorld->list();
  QWidget* content = theWorld->section->currentContentView();
  list->selectRow(-1);
  QApplication::processEvents();
  double total = 0;
  for (int i = 0; i < kSelections; ++i) {
    QElapsedTimer timer;
    timer.start();
    list->selectRow(i % 2 == 0 ? first : second);
    content->repaint();
    total += double(timer.nsecsElapsed()) / 1e9;
    // The released panes go between selections, outside the timed part.
    QApplication::processEvents();
  }
  return total / kSelections;
}

void BM_SelectGeneralRow(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    const double seconds = selectAlternately(0, 1);
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  generalSeconds = sum / double(state.iterations());
}

void BM_SelectProviderRow(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state) {
    const double seconds = selectAlternately(6 + kProviders / 2, 6 + kProviders - 1);
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  const double provider = sum / double(state.iterations());
  state.counters["provider/general"] = generalSeconds > 0 ? provider / generalSeconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("SelectGeneralRow", BM_SelectGeneralRow)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SelectProviderRow", BM_SelectProviderRow)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theWorld = nullptr;
  return 0;
}
