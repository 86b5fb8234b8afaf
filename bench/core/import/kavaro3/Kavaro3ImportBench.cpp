// A database package of the previous major version with 100,000 entries on 3 accounts over
// 1,100 days (every tenth entry split in two, every twentieth a transfer to the next account),
// written once by the committed fixture writer:
//  Convert/Ours  the whole conversion into a new database (worker thread, saves, package move);
//  Convert/Base  saving the same 100,000 entries (date, amount, title) on 3 accounts of a new
//                database through the ledger's batch import;
// goal ≤ 3. Run from the source root (the writer and the old model are found from there);
// KV_BENCH_KV3_ENTRIES lowers the count for quick runs.

#include "BenchImportRun.h"

#include "Kavaro3DatabaseImportManager.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include <memory>
#include <random>

namespace {

// Times the conversion of an old package against writing the same entries straight into a new
// database. The fixture draws the entries from a seeded generator, describes them as JSON objects
// that refer to each other by id, and has a Python child process write the package from that. It
// is built once and kept for the whole run, while each iteration writes into a temporary folder of
// its own. The vector of entries feeds both the JSON and the baseline, which keeps the two sides
// comparable. An empty package path is the sign that the writer failed.
int entryCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_KV3_ENTRIES")
             ? qEnvironmentVariableIntValue("KV_BENCH_KV3_ENTRIES")
             : 100000;
}

constexpr int kAccounts = 3;
// Day numbers run from 0 to 1099, which is 2016-01-01 to 2019-01-04.
constexpr int kDays = 1100;

struct OldEntry {
  int account;
  int day;
  qint64 cents;
  QString title;
};

// Noon in UTC, so the result does not depend on the time zone of the machine.
QDateTime dayDate(int day) {
  return QDateTime(QDate(2016, 1, 1).addDays(day), QTime(12, 0), QTimeZone::utc());
}
// The old model's dates count seconds from a later zero point than the Unix epoch. Day 0 is
// 1451649600 in Unix time and becomes 473342400.
double oldSeconds(int day) { return double(dayDate(day).toSecsSinceEpoch() - 978307200); }

// The temporary folder owns the scenario and the package on disk, so both last as long as this
// object; the static in fixture() keeps it until the program ends.
struct Fixture {
  QTemporaryDir dir;
  QString package;
  std::vector<OldEntry> entries;
};

// The old package, written once per run.
Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    std::mt19937 rng(119);
    const int count = entryCount();
    // Accounts take turns and amounts run from -1000.00 to 999.99. The braces evaluate their
    // values from left to right, so the day is drawn before the amount and a run with the same
    // count repeats the same entries.
    for (int i = 0; i < count; ++i)
      made.entries.push_back({i % kAccounts, int(rng() % kDays), qint64(rng() % 200000) - 100000,
                              QStringLiteral("Entry %1").arg(i)});
    // Values starting with "@" name the id of another object, so each id has to be unique across
    // all entities; hence the different prefixes such as "a", "i", "d" and "e".
    auto obj = [](const QString& entity, const QString& id, const QJsonObject& values) {
      return QJsonObject{{"entity", entity}, {"id", id}, {"values", values}};
    };
    // Writes cents as text with two decimals, so -12345 becomes "-123.45".
    auto dec = [](qint64 cents) {
      return QJsonObject{{"decimal", QString::number(double(cents) / 100.0, 'f', 2)}};
    };
    QJsonArray o;
    o << obj("User", "u", {{"name", "Bench"}, {"currency", "eur"}, {"account_list", "@root"}});
    o << obj("AccountList", "root", {{"name", "All"}});
    for (int a = 0; a < kAccounts; ++a) {
      const QString id = QStringLiteral("a%1").arg(a);
      o << obj("Account", id, {{"name", id}, {"currency", "eur"}});
      o << obj("IndexObject", "i" + id, {{"index", a}, {"object", "@" + id}, {"list", "@root"}});
    }
    // Every account gets an object for every day, 3,300 in all, even for days without entries. An
    // entry's reference such as "@d2_17" can then be written without checking that its day exists.
    for (int a = 0; a < kAccounts; ++a)
      for (int d = 0; d < kDays; ++d)
        o << obj("DayBalance", QStringLiteral("d%1_%2").arg(a).arg(d),
                 {{"start_balance", dec(0)}, {"end_balance", dec(0)}});
    for (qsizetype i = 0; i < qsizetype(made.entries.size()); ++i) {
      const OldEntry& e = made.entries[size_t(i)];
      const QString id = QStringLiteral("e%1").arg(i);
      QJsonObject values{{"account", QStringLiteral("@a%1").arg(e.account)},
                         {"amount", dec(e.cents)},
                         {"name", e.title},
                         {"date", QJsonObject{{"date", oldSeconds(e.day)}}},
                         {"day_index", int(i % 30)},
                         {"day_balance", QStringLiteral("@d%1_%2").arg(e.account).arg(e.day)}};
      // Tested before the split, because each such index also satisfies i % 10 == 9. So entry 19
      // becomes a transfer and skips the split, while 9 and 29 are split; 100,000 entries give
      // 5,000 of each.
      if (i % 20 == 19) {
        const QString partner = QStringLiteral("t%1").arg(i);
        values["transfer_entry"] = "@" + partner;
        o << obj("Entry", id, values);
        // The two halves point at each other through transfer_entry and real_entry. The partner's
        // account wraps round, so an entry on account 2 goes to account 0.
        o << obj("TransferEntry", partner,
                 {{"account", QStringLiteral("@a%1").arg((e.account + 1) % kAccounts)},
                  {"real_entry", "@" + id},
                  {"transfer_factor", 1.0}});
        continue;
      }
      o << obj("Entry", id, values);
      if (i % 10 == 9) {
        o << obj("SplitEntry", id + "s1",
                 {{"entry", "@" + id}, {"name", "one"}, {"amount", dec(e.cents / 2)}});
        // The second part is what the first leaves over, so an odd amount still adds up: -12345
        // gives -6172 and -6173.
        o << obj("SplitEntry", id + "s2",
                 {{"entry", "@" + id}, {"name", "two"}, {"amount", dec(e.cents - e.cents / 2)}});
      }
    }
    const QString scenario = QDir(made.dir.path()).filePath("scenario.json");
    QFile file(scenario);
    file.open(QIODevice::WriteOnly);
    file.write(
        QJsonDocument(QJsonObject{{"version", 3}, {"objects", o}}).toJson(QJsonDocument::Compact));
    // Closing flushes the buffered JSON, which must be on disk before the child process opens it.
    file.close();
    made.package = QDir(made.dir.path()).filePath("Bench.Kavaro3");
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"),
                 {QDir::current().absoluteFilePath(
                      QStringLiteral("tests/core/import/kavaro3/make_kavaro3_package.py")),
                  QDir::current().absoluteFilePath(
                      QStringLiteral("resources/model/kavaro3/Kavaro3_DataModel.json")),
                  made.package, scenario});
    // -1 waits without a time limit, as a large package may take longer than the default timeout.
    writer.waitForFinished(-1);
    if (writer.exitCode() != 0) {
      std::fprintf(stderr, "fixture writer failed: %s\n",
                   writer.readAllStandardError().constData());
      // BM_Convert tests for this and skips. The fixture is static, so the writer is not tried
      // again in the same run.
      made.package.clear();
    }
    return made;
  }();
  return f;
}

void BM_Convert(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  if (f.package.isEmpty()) {
    state.SkipWithError("no fixture (run from the source root)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir target;
    state.ResumeTiming();
    if (ours) {
      Kavaro3DatabaseImportManager importer(QUrl::fromLocalFile(f.package),
                                            QUrl::fromLocalFile(target.path()));
      importer.startMigration();
      // Sleep in the event loop while the worker runs: the tick only wakes it to look.
      QTimer tick;
      // The timer has no handler. Without it, WaitForMoreEvents could go on sleeping after the
      // worker has finished if no other event arrived; with it, the end is noticed after about 20
      // ms at the latest.
      tick.start(20);
      while (!importer.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      // Join the worker first, then deliver the events it may have left in the queue, before the
      // result is looked at.
      importer.waitForWorker();
      QCoreApplication::processEvents();
      // A successful conversion leaves exactly one folder in the target, which was empty before.
      if (QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 1)
        state.SkipWithError("the conversion failed");
    } else {
      KvCOpenDatabaseManager db(QUrl::fromLocalFile(QDir(target.path()).filePath("B - Base.kvdb")),
                                std::make_shared<KvCLedgerEntityManagerFactory>());
      db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
      // Switched off before the accounts and entries are made, so their creation is not recorded
      // for undo.
      db.managedObjectContext()->undoManager()->disableUndoRegistration();
      auto* accounts = dynamic_cast<KvCAccountsManager*>(db.accountsManager());
      auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
      // Indexed by OldEntry::account, so the entries spread over the accounts as they do in the
      // package.
      KvCDAccount* list[kAccounts];
      for (auto& account : list) {
        account = accounts->addNewAccountToAccountList(nullptr);
        account->setCurrency(QStringLiteral("EUR"));
      }
      tm->beginBatchImport();
      for (const OldEntry& e : f.entries) {
        // The amount is scaled from whole cents in decimal, 12345 to 123.45, without passing
        // through a double.
        KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
            dayDate(e.day), kvp::Decimal(e.cents).multiplyingByPowerOf10(-2), list[e.account]);
        tm->setTitleForTransaction(e.title, entry);
      }
      tm->endBatchImport();
      db.saveChanges(nullptr);
      // The wait lies inside the timed part, so work that the save leaves to that thread is
      // counted; closing the database is not.
      db.waitForCryptAndSyncThread();
      state.PauseTiming();
      db.closeDatabase();
      state.ResumeTiming();
    }
  }
}

BENCHMARK_CAPTURE(BM_Convert, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_Convert, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

int main(int argc, char** argv) { return kvbench::runImportBenchmarks(argc, argv); }
