// The reconciliation pane beside the sums it stands for.
// Goals: an account of 20,000 entries and 60 monthly periods set in the pane ≤ 2 × summing the
// same entries per period with kvp::Decimal alone; marking 500 entries through the state pop-up
// ≤ 1.5 × the transactions manager's state change plus one period's recompute.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDReconcile.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReconcileManager.h"
#include "KvCTransactionsManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvReconcileGuiCtrl.h"
#include "KvReconcileObjectsListView.h"
#include "KvReconcileTransactionsListView.h"
#include "ManagedObjectContext.h"

namespace {

// The sizes depend on one another: 20,000 entries over five years put 10 or 11 on a day, so the
// wide period has to span enough days to hold the kMarked entries that both marking benchmarks
// take from it.
constexpr int kEntries = 20000;
constexpr int kMonths = 60;
constexpr int kMarked = 500;

// Day 0 is 2021-01-01. Noon UTC keeps the entries clear of the midnight starts and the 23:59:59
// end of the periods, and no daylight saving change can shift them.
QDateTime dayAt(int d) { return QDateTime(QDate(2021, 1, 1).addDays(d), QTime(12, 0), Qt::UTC); }

// The ledger shared by all four benchmarks. dir is declared before db, so the database object is
// destroyed before the temporary folder is removed. Marking changes the entries' states in place,
// so a later run starts from what an earlier one left.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCReconcileManager* reconciles = nullptr;
  KvCDAccount* account = nullptr;
  KvCDReconcile* wide = nullptr;  // a custom period of more than 500 entries
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Ledger.kvdb"))),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    reconciles = dynamic_cast<KvCReconcileManager*>(db->reconcileManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setCurrency(QStringLiteral("EUR"));
    tm->beginBatchImport();
    // 1,826 days. Since 20,000 = 10 × 1,826 + 1,740, the wrap by i % days gives days 0 to 1,739
    // eleven entries and the remaining days ten.
    const int days = QDate(2021, 1, 1).daysTo(QDate(2025, 12, 31)) + 1;
    for (int i = 0; i < kEntries; ++i) {
      KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
          dayAt(i % days), kvp::Decimal((unsigned long long)(100 + i % 9000), -2, i % 3 == 0),
          account);
      // 5,000 entries start in state 2, the state for which BM_SumPerPeriod makes a second
      // addition.
      if (i % 4 == 0) e->setReconcile_state(2);
    }
    tm->endBatchImport();
    for (int m = 0; m < kMonths; ++m)
      reconciles->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
          QDateTime(QDate(2021, 1, 1).addMonths(m), QTime(0, 0), Qt::UTC), QDateTime(), 3, account);
    // Day 400 is 2022-02-05, so the period covers 55 days of eleven entries, about 605 and enough
    // for 500 rows. It comes on top of the 60 monthly periods, which makes 61 for the account.
    wide = reconciles->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
        dayAt(400), QDateTime(QDate(2022, 3, 31), QTime(23, 59, 59), Qt::UTC), -1, account);
  }
  ~World() {
    // Background work on the database has to finish before the close that follows.
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

// The benchmark functions receive nothing but a State, so they reach the ledger through this
// pointer. It points at a local of main, which sets it before the run and clears it afterwards.
World* theWorld = nullptr;

// Between two markings the application's event loop hands the context's changes on (and to the
// undo manager); untimed, so that neither side pays for the changes of all earlier iterations.
void settleChanges(benchmark::State& state) {
  state.PauseTiming();
  theWorld->db->managedObjectContext()->processPendingChanges();
  state.ResumeTiming();
}

void BM_SetAccount(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new pane per iteration makes setCurrentAccount start without an account each time.
    // Building and destroying the pane stay outside the timing.
    auto pane = std::make_unique<KvReconcileGuiCtrl>(theWorld->reconciles);
    pane->contentView()->setFrame(QRectF(0, 0, 1100, 760));
    state.ResumeTiming();
    pane->setCurrentAccount(theWorld->account);
    // The extra one is the wide period. A pane that listed fewer periods would do less work and
    // seem faster, so the run is given up instead.
    if (pane->reconcilesForAccount().size() != kMonths + 1) state.SkipWithError("periods missing");
    state.PauseTiming();
    pane.reset();
    state.ResumeTiming();
  }
}

void BM_SumPerPeriod(benchmark::State& state) {
  const QList<KvCDReconcile*> periods = theWorld->account->reconciles();
  for (auto _ : state) {
    QList<KvCDDayBalance*> days = theWorld->account->day_balances();
    // Copying and sorting the days is part of the timed baseline. The order is needed twice: by
    // lower_bound, and by the walk that stops at the first day past the period's end.
    std::sort(days.begin(), days.end(), [](const KvCDDayBalance* a, const KvCDDayBalance* b) {
      return a->date() < b->date();
    });
    kvp::Decimal total;
    for (const KvCDReconcile* period : periods) {
      kvp::Decimal sum, resolved;
      // A binary search finds the first day not before the start, so a period visits its own days
      // and not the whole five years.
      auto first = std::lower_bound(
          days.begin(), days.end(), period->start_date(),
          [](const KvCDDayBalance* day, const QDateTime& date) { return day->date() < date; });
      for (auto it = first; it != days.end() && (*it)->date() <= period->end_date(); ++it) {
        for (const KvCDEntry* entry : (*it)->entries()) {
          sum = sum + entry->amount();
          if (entry->reconcile_state() == 2) resolved = resolved + entry->amount();
        }
      }
      // Both sums go into total, which DoNotOptimize keeps alive, so the compiler cannot drop
      // either addition.
      total = total + sum + resolved;
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_MarkEntries(benchmark::State& state) {
  KvReconcileGuiCtrl pane(theWorld->reconciles);
  pane.contentView()->setFrame(QRectF(0, 0, 1100, 760));
  pane.setCurrentAccount(theWorld->account);
  KvReconcileObjectsListView* list = pane.reconcileObjectsView();
  // The transaction list has to show the wide period before rows 0 to 499 can be selected in it.
  list->selectRow(list->indexOfReconcileObjectForSelection(theWorld->wide));
  std::set<int> rows;
  for (int i = 0; i < kMarked; ++i) rows.insert(i);
  pane.transactionListView()->selectRows(rows);
  if (pane.currentSelectedTransactions().size() != kMarked) state.SkipWithError("selection");
  qint64 tag = 2;
  for (auto _ : state) {
    settleChanges(state);
    // The tag flips before it is used, giving 0, 2, 0 and so on. Repeating one tag would ask for a
    // state the entries already have.
    tag = tag == 2 ? 0 : 2;
    pane.reconcileStateChanged(pane.reconcileStatePopUpButton()->menu()->itemWithTag(tag));
  }
}

void BM_StateChangeAndRecompute(benchmark::State& state) {
  KvReconcileGuiCtrl pane(theWorld->reconciles);
  pane.setCurrentAccount(theWorld->account);
  KvReconcileObjectsListView* list = pane.reconcileObjectsView();
  list->selectRow(list->indexOfReconcileObjectForSelection(theWorld->wide));
  // shown is a reference into the pane, so the entries are copied out before the pane is taken off
  // the manager. The second loop condition guards against a list shorter than kMarked.
  const QList<KvCDEntry*>& shown = pane.transactionListView()->transactionsToShow();
  QList<KvCDBasisEntry*> entries;
  for (int i = 0; i < kMarked && i < shown.size(); ++i) entries << shown.at(i);
  // The pane only found the entries: the baseline is the manager alone.
  pane.removeFromReconcileManager();
  QList<KvCDDayBalance*> days = theWorld->account->day_balances();
  // One untimed sort is enough here, because changing states leaves the dates alone.
  std::sort(days.begin(), days.end(),
            [](const KvCDDayBalance* a, const KvCDDayBalance* b) { return a->date() < b->date(); });
  qint64 tag = 2;
  for (auto _ : state) {
    settleChanges(state);
    tag = tag == 2 ? 0 : 2;
    theWorld->tm->changeReconcileStateToForTransactions(tag, entries);
    benchmark::DoNotOptimize(
        KvReconcileGuiCtrl::calculateInformationForReconcile(days, theWorld->wide));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is built, so the variable must be set first.
  // The locals are destroyed in reverse order, so the world closes its database while app and home
  // still exist.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("SetAccount60/Ours", BM_SetAccount)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SetAccount60/Baseline", BM_SumPerPeriod)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Mark500/Ours", BM_MarkEntries)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Mark500/Baseline", BM_StateChangeAndRecompute)
      ->Unit(benchmark::kMillisecond);
  const int result = kvbench::runWithRatios(argc, argv, "Baseline");
  theWorld = nullptr;
  return result;
}
