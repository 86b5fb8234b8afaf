// Moving the sidebar's selection to another account while an account's settings (data segment)
// are shown: the pane is refilled, IBAN and BIC are checked, the directory's placeholders are
// looked up and the content is painted once; beside the same move with the transaction list
// shown, in the same run. The goal: the settings take at most 1.5 times as long.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "Bundle.h"
#include "KvAccountSettings.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseSectionServices.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvSectionServices.h"

namespace {

constexpr int kAccounts = 20;
// Twice the number of accounts, so one round selects each account two times.
constexpr int kMoves = 40;

// A database with 20 German accounts, its window open on the finances section.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvAccountsSectionGuiCtrl* section = nullptr;
  QList<KvCDAccount*> accounts;
  // Builds everything the benchmarks share: the services first, then the filled database, then the
  // window. The window comes last so that it opens on a complete account list.
  World() {
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Accounts.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    db->setLastRunningSetupVersion(2);
    auto* manager = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    for (int i = 0; i < kAccounts; ++i) {
      KvCDAccount* account = manager->addNewAccountToAccountList(nullptr);
      manager->changeTitleForAccount(QStringLiteral("Account %1").arg(i), account);
      manager->changeCountryForAccount(280, account);
      manager->changeBankIDForAccount(QStringLiteral("12030000"), account);
      // The account numbers differ, from 1000000 to 1000019, while bank ID, IBAN and BIC are the
      // same throughout, so each move has the same values to check.
      manager->changeAccountIDForAccount(QString::number(1000000 + i), account);
      manager->changeIBANForAccount(QStringLiteral("DE02120300000000202051"), account);
      manager->changeBICForAccount(QStringLiteral("BYLADEM1001"), account);
      accounts << account;
    }
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    // Borrowed from the controller and valid only as long as the controller lives.
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    // Works off the events queued by opening the window, so they do not fall into the first timed
    // move.
    QApplication::processEvents();
  }
  // The order matters: the window goes while its database is still open, background work ends
  // before the close, and the services are removed last because the window was built on them.
  ~World() {
    controller.reset();
    QApplication::processEvents();
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
    KvFinancesPaneServices::install(nullptr);
    KvSectionServices::install(nullptr);
  }
};

// Lets the benchmark functions, which receive only the state, reach the World on main's stack. It
// is valid between its assignment there and the reset at the end.
World* theWorld = nullptr;
// Carries the mean time of a move from the list benchmark to the settings benchmark. It stays 0
// when the list benchmark did not run.
double listSeconds = 0;

// Moves the selection across the accounts; each move refills the content and paints it.
double moveSelection() {
  double total = 0;
  for (int i = 0; i < kMoves; ++i) {
    QWidget* content = theWorld->section->currentContentView();
    QElapsedTimer timer;
    timer.start();
    theWorld->section->selectElement(theWorld->accounts[i % kAccounts]);
    // repaint draws at once, whereas update would only queue the painting and leave it outside the
    // timer.
    if (content) content->repaint();
    total += double(timer.nsecsElapsed()) / 1e9;
    // Runs what the move left in the event queue after the time was taken, so it burdens neither
    // this move nor the next.
    QApplication::processEvents();
  }
  // The mean of one move in seconds: a total of 0.2 s over 40 moves gives 0.005.
  return total / kMoves;
}

void BM_MoveWithTransactionList(benchmark::State& state) {
  // The call toggles the pane, so it is made only when the settings are open.
  if (theWorld->section->elementSettingsShown()) theWorld->section->openCloseAccSettings(nullptr);
  double sum = 0;
  for (auto _ : state) {
    const double seconds = moveSelection();
    // Reports the time of a single move, although one iteration makes 40 of them.
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  listSeconds = sum / double(state.iterations());
}

void BM_MoveWithAccountSettings(benchmark::State& state) {
  // Selects an account before the settings are opened, so there is one to show.
  theWorld->section->selectElement(theWorld->accounts[0]);
  if (!theWorld->section->elementSettingsShown()) theWorld->section->openCloseAccSettings(nullptr);
  // Also proves that the settings pane is really showing; otherwise the benchmark would time some
  // other content under this name.
  if (auto* settings = dynamic_cast<KvAccountSettings*>(theWorld->section->currentContentCtrl()))
    settings->loadAccountSettings();
  else
    state.SkipWithError("the account settings are not shown");
  double sum = 0;
  for (auto _ : state) {
    const double seconds = moveSelection();
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  const double settings = sum / double(state.iterations());
  // 6 ms with settings against 4 ms with the list gives 1.5, the limit of the goal. A value of 0
  // means there was no list time to compare with.
  state.counters["settings/list"] = listSeconds > 0 ? settings / listSeconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  // The list case has to be registered first, because the settings case divides by the time it
  // leaves behind.
  for (const auto& [name, function] :
       {std::pair{"MoveWithTransactionList", &BM_MoveWithTransactionList},
        std::pair{"MoveWithAccountSettings", &BM_MoveWithAccountSettings}})
    benchmark::RegisterBenchmark(name, function)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Cleared before world itself is destroyed on return.
  theWorld = nullptr;
  return 0;
}
