// The ledger on a saved account of 100,000 entries over 1,100 days: a batch import of 50,000
// entries into the last 90 days (with its save) beside `ledger balance` over the same 150,000
// entries, and one amount change on the first day (every later day shifts) beside recomputing
// all day balances from the rows in SQL.

#include "BenchHome.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <memory>
#include <random>
#include <vector>

namespace {

// Spread over 1,100 days this gives 90 or 91 entries a day.
constexpr int baseEntries = 100000;
constexpr int days = 1100;
constexpr int importEntries = 50000;
// Day offsets count from here. Offset 1099 is 4 July 2026, one day before the date main pins as
// today.
const QDateTime firstDay(QDate(2023, 7, 1), QTime(12, 0), Qt::UTC);

// A plain record of an added entry: the day as an offset from firstDay and the amount in cents.
// The journal for the command line tool and the SQLite copy are both written from these rows.
struct Row {
  int day;
  qint64 cents;
};

// The database with the account under test, together with the rows added to it. The benchmarks
// share one instance, so what one adds is there for those that run later.
struct Ledger {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;
  std::vector<Row> rows;
  // The fixed seed makes a repeated run draw the same amounts.
  std::mt19937 rng{42};

  // Draws whole cents from -50000 to 50000 and shifts them two places, so 12345 becomes 123.45 and
  // no amount has more than two decimals.
  kvp::Decimal amount() {
    const qint64 cents = std::uniform_int_distribution<qint64>(-50000, 50000)(rng);
    return kvp::Decimal(cents).multiplyingByPowerOf10(-2);
  }
  // Adds the entry to the account and to rows in one step. Entries added some other way would be
  // absent from the two comparison cases.
  void add(int day, const kvp::Decimal& value) {
    tm->addNewTransactionWithDateAmountToAccount(
        KvHelper::helper()->addOneDayRecurrences(firstDay, quint64(day)), value, account);
    // Multiplying by 100 restores the exact cents, because the amounts have at most two decimals.
    rows.push_back({day, value.multiplyingByPowerOf10(2).toLongLong()});
  }
  // Waits for the background thread before returning, so a timed save includes that work. The
  // result is that of saveChanges alone.
  bool save() {
    const bool saved = db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    return saved;
  }
};

std::unique_ptr<Ledger>& ledgerSlot() {
  static std::unique_ptr<Ledger> slot;
  return slot;
}

// Builds and saves the base account on the first call. The benchmarks call it before their loops,
// which keeps the setup out of the measured time.
Ledger& ledger() {
  std::unique_ptr<Ledger>& slot = ledgerSlot();
  if (!slot) {
    slot = std::make_unique<Ledger>();
    Ledger* l = slot.get();
    l->db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(l->dir.path()).filePath("B2 - Ledger.kvdb")),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    l->db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(l->db->accountsManager());
    l->tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    l->account = accounts->addNewAccountToAccountList(nullptr);
    l->db->managedObjectContext()->undoManager()->disableUndoRegistration();
    l->tm->beginBatchImport();
    // Entries arrive in day order: i = 90 still gives day 0, i = 91 gives day 1, and the last one,
    // 99999, gives day 1099.
    for (int i = 0; i < baseEntries; ++i) l->add(int(qint64(i) * days / baseEntries), l->amount());
    l->tm->endBatchImport();
    l->save();
  }
  return *slot;
}

// Registered first, so in a full run it meets the bare 100,000 entries and leaves 150,000 for the
// benchmarks after it.
void BM_BatchImport50000IntoTheLast90DaysAndSave(benchmark::State& state) {
  Ledger& l = ledger();
  for (auto _ : state) {
    l.tm->beginBatchImport();
    // The days run from 1100 - 90 = 1010 for i = 0 to 1010 + 89 = 1099 for the last entry, with
    // 555 or 556 entries on each.
    for (int i = 0; i < importEntries; ++i)
      l.add(days - 90 + int(qint64(i) * 90 / importEntries), l.amount());
    l.tm->endBatchImport();
    if (!l.save()) state.SkipWithError("save failed");
  }
}
// One iteration only, since another would add a further 50,000 entries to the shared account.
BENCHMARK(BM_BatchImport50000IntoTheLast90DaysAndSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LedgerToolBalanceOf150000(benchmark::State& state) {
  Ledger& l = ledger();
  const QString path = QDir(l.dir.path()).filePath("journal.dat");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  QTextStream out(&file);
  // Each row becomes a transaction with two postings. The second has no amount, and the tool fills
  // in the one that balances the first.
  for (const Row& row : l.rows)
    out << KvHelper::helper()
               ->addOneDayRecurrences(firstDay, quint64(row.day))
               .toString("yyyy/MM/dd")
        << " e\n    Assets:A  " << kvp::Decimal(row.cents).multiplyingByPowerOf10(-2).toString()
        << " X\n    Equity:O\n";
  // The stream buffers its text, which must reach the file before the tool reads it.
  out.flush();
  file.close();
  // Reports how many rows the journal really holds, which depends on the benchmarks that ran
  // before.
  state.counters["entries"] = double(l.rows.size());
  // Starting the process, parsing the journal and reading the output all fall into the measured
  // time.
  for (auto _ : state) {
    QProcess p;
    p.start("/usr/bin/ledger", {"-f", path, "balance"});
    // A value of -1 waits without a limit; the default would give up after 30 seconds.
    p.waitForFinished(-1);
    benchmark::DoNotOptimize(p.readAllStandardOutput());
  }
}
BENCHMARK(BM_LedgerToolBalanceOf150000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Puts one or two entries on each day: with 2,000 entries, i = 0 and 1 fall on day 0 and i = 2 on
// day 1. The batch is not saved here, so the time is that of the import alone.
void BM_ImportSpreadOverAllDays(benchmark::State& state) {
  Ledger& l = ledger();
  for (auto _ : state) {
    l.tm->beginBatchImport();
    for (int i = 0; i < int(state.range(0)); ++i)
      l.add(int(qint64(i) * days / state.range(0)), l.amount());
    l.tm->endBatchImport();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportSpreadOverAllDays)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Alternates between adding and subtracting 1, so an amount x goes to x + 1 and back to x. The
// library may choose any number of iterations without the amount drifting away.
void BM_ChangeAmountOnTheFirstDay(benchmark::State& state) {
  Ledger& l = ledger();
  KvCDEntry* first = l.tm->dayBalanaceForDateAccount(firstDay, l.account)->entries().first();
  bool up = true;
  for (auto _ : state) {
    l.tm->changeAmountToForTransaction(first->amount() + (up ? 1 : -1), first);
    up = !up;
  }
}
BENCHMARK(BM_ChangeAmountOnTheFirstDay)->Unit(benchmark::kMillisecond);

void BM_SaveAfterChangingTheFirstDay(benchmark::State& state) {
  Ledger& l = ledger();
  KvCDEntry* first = l.tm->dayBalanaceForDateAccount(firstDay, l.account)->entries().first();
  for (auto _ : state) {
    // The change is made while the clock stands, so the save has something new to write but is
    // timed alone.
    state.PauseTiming();
    l.tm->changeAmountToForTransaction(first->amount() + 1, first);
    state.ResumeTiming();
    l.save();
  }
}
BENCHMARK(BM_SaveAfterChangingTheFirstDay)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows in a plain SQLite copy, written once: the library calls a benchmark function more
// than once (to size the run, then to run it), and a second setup would add the rows again.
// Empty when the copy could not be written.
struct PlainCopy {
  // Closes the connection when the copy is destroyed. It is null when a step failed, and error
  // then names that step.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db{nullptr, sqlite3_close};
  QString error;
};

// The static is initialised on the first call only, so l matters just then; later calls return the
// same copy, or the same error, whatever they pass.
const PlainCopy& plainCopy(const Ledger& l) {
  static PlainCopy copy = [&l] {
    PlainCopy made;
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open(QDir(l.dir.path()).filePath("plain.sqlite").toUtf8().constData(), &db);
    // Takes ownership before the result is checked, because SQLite usually returns a handle even
    // when opening fails, and that handle must be closed too.
    made.db.reset(db);
    // Reads the message first, since it belongs to the connection that the reset closes.
    const auto fail = [&made](const char* step) {
      made.error = QStringLiteral("%1: %2").arg(QLatin1String(step),
                                                QString::fromUtf8(sqlite3_errmsg(made.db.get())));
      made.db.reset();
      return std::move(made);
    };
    if (opened != SQLITE_OK) return fail("open");
    // BEGIN puts all the inserts into one transaction; without it SQLite would commit after every
    // row.
    if (sqlite3_exec(
            db,
            "DROP TABLE IF EXISTS entry; CREATE TABLE entry(day INTEGER, cents INTEGER); BEGIN;",
            nullptr, nullptr, nullptr) != SQLITE_OK)
      return fail("create");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO entry VALUES(?, ?)", -1, &insert, nullptr) != SQLITE_OK)
      return fail("prepare");
    bool inserted = true;
    for (const Row& row : l.rows) {
      sqlite3_bind_int(insert, 1, row.day);
      sqlite3_bind_int64(insert, 2, row.cents);
      // After the first failure the && skips further steps, so the flag stays false to the end of
      // the loop.
      inserted = inserted && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    // Must come before any exit through fail, as sqlite3_close refuses to close a connection that
    // still has an open statement.
    sqlite3_finalize(insert);
    if (!inserted) return fail("insert");
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    return made;
  }();
  return copy;
}

// All day balances from the rows of a plain SQLite copy: one prepared GROUP BY query by day
// and a running sum.
void BM_SQLRecomputeAllDayBalances(benchmark::State& state) {
  const PlainCopy& copy = plainCopy(ledger());
  if (!copy.db) {
    state.SkipWithError(copy.error.toUtf8().constData());
    return;
  }
  sqlite3_stmt* query = nullptr;
  // Prepared once outside the loop, so parsing is not timed. The order by day is what makes the
  // running sum a balance at the end of each day.
  sqlite3_prepare_v2(copy.db.get(), "SELECT day, SUM(cents) FROM entry GROUP BY day ORDER BY day",
                     -1, &query, nullptr);
  for (auto _ : state) {
    std::vector<std::pair<int, qint64>> ends;
    qint64 running = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      // Day sums of 500, -200 and 300 give the balances 500, 300 and 600.
      running += sqlite3_column_int64(query, 1);
      ends.emplace_back(sqlite3_column_int(query, 0), running);
    }
    // Rewinds the statement so the next iteration reads from the first day again.
    sqlite3_reset(query);
    benchmark::DoNotOptimize(ends);
  }
  sqlite3_finalize(query);
}
BENCHMARK(BM_SQLRecomputeAllDayBalances)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the database while the application object is alive and the private home still exists;
  // the static slot would otherwise be destroyed after both.
  ledgerSlot().reset();
  return 0;
}
