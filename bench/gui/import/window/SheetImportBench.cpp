// The core import benchmark's generated CSV file (seeded), 20,000 rows:
//  SheetImport/Ours  the import through the CSV sheet into a password-protected database whose
//                    window is open (the application launched offscreen, as a user has it): the
//                    file started from the window's import, the columns and the number format
//                    chosen in the sheet, Accept clicked, until every entry is in, the sheet gone
//                    and the database saved. The counters give the rows per second of the first
//                    and the last quarter of the entries: a steady import keeps them alike.
//  SheetImport/Base  the core import of the same file (the importer answered without a window,
//                    into an unprotected database), then saved, as bench/core/import measures it.
// Goal: Ours ≤ 2 × Base. KV_BENCH_CSV_ROWS lowers the count for quick runs.

#include "BenchCSVImportWindow.h"
#include "BenchCSVRows.h"
#include "BenchHome.h"
#include "BenchImportLedger.h"
#include "BenchImportRun.h"
#include "BenchRatioReporter.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>

#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCImportCSVManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVFormatEncodingSettingsView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "ManagedObjectContext.h"

namespace {

const QString kPassword = QStringLiteral("Girokonto 2026!");

int rowCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_CSV_ROWS")
             ? qEnvironmentVariableIntValue("KV_BENCH_CSV_ROWS")
             : 20000;
}

struct Fixture {
  QTemporaryDir dir;
  QUrl file;
  std::unique_ptr<KvOsxAppDelegate> app;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    made.file = QUrl::fromLocalFile(
        kvbench::writeCSVRowsFile(made.dir.path(), kvbench::makeCSVRows(rowCount())));
    return made;
  }();
  return f;
}

// Drives the event loop until `done` holds or `seconds` pass; false on the time-out.
template <class Condition>
bool runUntil(const Condition& done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

KvImportCSVGuiCtrl* csvSheetOf(QObject* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportCSVGuiCtrl*>(child); ctrl && ctrl->window()) return ctrl;
  return nullptr;
}

// A new protected database with one euro account and a budget, opened with its password and its
// window shown, as a user has it before the import; null on failure.
KvCOpenDatabaseManager* openProtectedDatabase(KvCDatabaseManager* databases, int run,
                                              KvCDAccount** account) {
  const QUrl url = databases->createNewDatabaseWithName(QStringLiteral("Import %1").arg(run));
  if (url.isEmpty() || !databases->openDatabaseAtURL(url)) return nullptr;
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  db->setLastRunningSetupVersion(2);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  giro->setCurrency(QStringLiteral("EUR"));
  // A budget over every account, as a user's database has: the import changes what it counts.
  if (KvCBudgetManagerInterface* budgets = db->budgetManager())
    budgets->addNewBudgetToBudgetList(nullptr);
  db->managedObjectContext()->processPendingChanges();
  db->saveChanges(nullptr);
  if (!db->setNewPasswordWithOldPasswordError(kPassword, QString(), nullptr)) return nullptr;
  db->waitForCryptAndSyncThread();
  databases->closeDatabaseAtURL(url);
  if (!runUntil([&] { return !databases->isDatabaseOpenAtURL(url); }, 30)) return nullptr;
  if (!databases->openDatabaseAtURLWithPassword(url, kPassword)) return nullptr;
  db = databases->openDatabaseManagerForURL(url);
  auto* window = db ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl()) : nullptr;
  if (!window ||
      !runUntil([&] { return window->mainWindow() && window->mainWindow()->isVisible(); }, 30))
    return nullptr;
  // What the opening starts by itself (the automatic updates) has its turn first.
  QElapsedTimer settle;
  settle.start();
  runUntil([&] { return settle.elapsed() > 500; }, 5);
  accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  for (KvCDAccount* candidate : accounts->allActiveAccounts())
    if (candidate->title() == QStringLiteral("Giro")) *account = candidate;
  return *account ? db : nullptr;
}

void BM_SheetImport(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  static int run = 0;
  for (auto _ : state) {
    if (ours) {
      state.PauseTiming();
      KvCDatabaseManager* databases = f.app->mainAppManager()->theDatabaseManager();
      KvCDAccount* account = nullptr;
      KvCOpenDatabaseManager* db = openProtectedDatabase(databases, ++run, &account);
      if (!db) {
        state.SkipWithError("the protected database did not open");
        return;
      }
      auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
      state.ResumeTiming();
      db->startImportFromURLForAccount(KvCImportQueue::CSV, f.file, account);
      if (!runUntil([&] { return csvSheetOf(window) != nullptr; }, 60)) {
        state.SkipWithError("no sheet");
        return;
      }
      KvImportCSVGuiCtrl* sheet = csvSheetOf(window);
      // Date, amount and title, German numbers: as a user chooses them in the sheet.
      sheet->dataView()->chooseColumnType(0, 0);
      sheet->dataView()->chooseColumnType(1, 1);
      sheet->dataView()->chooseColumnType(2, 5);
      sheet->formatEncodingSettingsView()
          ->numberFormatPopUpButton()
          ->menu()
          ->itemWithTag(1)
          ->trigger();
      const QPointer<KvCImportCSVManager> importer(sheet->importCSVManager());
      QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
      // The moments each quarter of the entries was in.
      QElapsedTimer clock;
      clock.start();
      qint64 quarters[4] = {0, 0, 0, 0};
      qsizetype imported = 0;
      const qsizetype expected = rowCount();
      const bool finished = runUntil(
          [&] {
            if (importer) imported = importer->entriesImported().size();
            for (int q = 0; q < 4; ++q)
              if (!quarters[q] && imported >= expected * (q + 1) / 4) quarters[q] = clock.elapsed();
            return csvSheetOf(window) == nullptr && !db->isAnyImportRunning();
          },
          3600);
      db->saveChanges(nullptr);
      db->waitForCryptAndSyncThread();
      state.PauseTiming();
      if (!finished || quarters[3] == 0) state.SkipWithError("not every row imported");
      const double first = quarters[0] > 0 ? double(expected) / 4 / (quarters[0] / 1000.0) : 0;
      const double last = quarters[3] > quarters[2]
                              ? double(expected) / 4 / ((quarters[3] - quarters[2]) / 1000.0)
                              : 0;
      state.counters["rows/s first quarter"] = first;
      state.counters["rows/s last quarter"] = last;
      const QUrl url = db->databaseURL();
      databases->closeDatabaseAtURL(url);
      runUntil([&] { return !databases->isDatabaseOpenAtURL(url); }, 30);
      state.ResumeTiming();
    } else {
      state.PauseTiming();
      KvCDAccount* account = nullptr;
      std::unique_ptr<kvbench::ImportLedger> ledger =
          kvbench::importLedgerWithAccount("C5 - Import.kvdb", 0, &account);
      state.ResumeTiming();
      kvbench::CSVImportWindow answers(QList<qint64>{0, 1, 5},
                                       {{"NumberFormat", 1}, {"DateFormat", 1}});
      KvCImportCSVManager manager(f.file, account);
      manager.setOpenDatabaseManager(ledger->db.get());
      manager.setGuiCtrlProvider([&answers](KvCImportCSVManager*) { return &answers; });
      manager.importCSVFile();
      manager.columnDidChangeSelection();
      manager.acceptImportSettings();
      while (!answers.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (manager.entriesImported().size() != rowCount())
        state.SkipWithError("not every row imported");
      kvbench::saveThenRemove(state, ledger);
    }
  }
}

BENCHMARK_CAPTURE(BM_SheetImport, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_SheetImport, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KvAppServices::installServices();
  fixture().app = std::make_unique<KvOsxAppDelegate>();
  fixture().app->applicationDidFinishLaunching();
  const int result = kvbench::runWithRatios(argc, argv, "Base");
  if (KvCDatabaseManager* databases = fixture().app->mainAppManager()->theDatabaseManager())
    for (const QUrl& open : databases->openDatabaseURLs())
      if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
        database->waitForCryptAndSyncThread();
  fixture().app->terminate();
  fixture().app.reset();
  return result;
}
