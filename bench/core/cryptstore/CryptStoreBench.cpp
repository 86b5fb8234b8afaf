// Saving, fetching and opening a store of the application's model, each beside the same rows
// written and read with raw SQLCipher and prepared statements in the same run.

#include "BenchHome.h"
#include "CryptStore.h"
#include "CryptStoreConnection.h"

#include "Bundle.h"
#include "DecimalSupport.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"

#include "BenchRatioReporter.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>

#include <memory>
#include <string>

namespace {

// The counts must divide evenly: 100000 / (10 * 100) gives 100 entries a day. With 30 accounts the
// division would give 33, so 99,000 rows would be written while the item rates still counted
// 100,000.
constexpr int entryCount = 100000;
constexpr int accountCount = 10;
constexpr int daysPerAccount = 100;  // 100 entries per day balance
const QString password = QStringLiteral("bench password");

// The static keeps one model for the whole process, so the first caller pays for reading the file
// and later opens don't. A child started for the fresh-process fetch starts without it, so there
// the load falls inside the "ours" time.
std::shared_ptr<const kvp::ManagedObjectModel> model() {
  static const auto loaded = kvp::ManagedObjectModel::fromFile(kvp::Bundle::pathForResource(
      QStringLiteral("Kavaro4_DataModel_3"), QStringLiteral("json"), QStringLiteral("model")));
  return loaded;
}

// Made on first use and deleted with its contents when the process ends. A fresh-fetch child gets
// its file's path as an argument and never calls this.
QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// Members are destroyed in reverse order, so the context goes before this reference to the
// coordinator. The store is a plain pointer that Opened never deletes; don't use it once the
// coordinator is gone.
struct Opened {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  CryptStore* store = nullptr;
};

// Opens the store at the path, or creates an empty one there, which is what rawSchema relies on.
// When adding the store fails, `store` is null but the context is still returned, so a caller that
// must know has to test `store`.
Opened openStore(const QString& path) {
  CryptStore::registerStoreType();
  Opened opened;
  opened.coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model());
  opened.store = dynamic_cast<CryptStore*>(opened.coordinator->addPersistentStore(
      CryptStore::StoreType, QString(), QUrl::fromLocalFile(path),
      {{CryptStore::PasswordOption, password}}));
  opened.context = std::make_unique<kvp::ManagedObjectContext>();
  opened.context->setPersistentStoreCoordinator(opened.coordinator);
  return opened;
}

// Noon in UTC has no daylight saving shifts, so days added to it are exactly 86,400 seconds apart.
const QDateTime firstDay = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);

// Inserts the accounts, day balances and entries; answers the entries.
QList<kvp::ManagedObject*> insertEntries(kvp::ManagedObjectContext& context) {
  QList<kvp::ManagedObject*> entries;
  entries.reserve(entryCount);
  const int perDay = entryCount / (accountCount * daysPerAccount);
  for (int a = 0; a < accountCount; ++a) {
    kvp::ManagedObject* account =
        context.insertNewObjectForEntityForName(QStringLiteral("Account"));
    account->setValueForKey(QStringLiteral("Account %1").arg(a), QStringLiteral("title"));
    for (int d = 0; d < daysPerAccount; ++d) {
      kvp::ManagedObject* day =
          context.insertNewObjectForEntityForName(QStringLiteral("DayBalance"));
      // Dates fall as d rises: d = 0 gives 10 April 2020 and d = 99 gives 2 January 2020. The
      // order of insertion is thus the reverse of the order by date. rawInsert uses the same
      // formula, so both sides write equal dates.
      day->setValueForKey(firstDay.addDays(daysPerAccount - d), QStringLiteral("date"));
      day->setRelatedObject(QStringLiteral("account"), account);
      for (int e = 0; e < perDay; ++e) {
        kvp::ManagedObject* entry =
            context.insertNewObjectForEntityForName(QStringLiteral("Entry"));
        // The list's size serves as a running number over all accounts, giving "Entry 0" to "Entry
        // 99999", the same titles rawInsert writes.
        entry->setValueForKey(QStringLiteral("Entry %1").arg(entries.size()),
                              QStringLiteral("title"));
        entry->setValueForKey(kvp::decimal::fromString(QStringLiteral("-12.34")),
                              QStringLiteral("amount"));
        entry->setValueForKey(true, QStringLiteral("is_active"));
        entry->setRelatedObject(QStringLiteral("day_balance"), day);
        entries.append(entry);
      }
    }
  }
  return entries;
}

// The same rows with prepared statements, into the tables and indexes of an empty store file.
void rawSchema(const QString& file) { openStore(file); }

// Raw rows have to carry the number the store itself gave an entity in this file, or a fetch
// through the store could not match them. Answers 0 if the name has no row. Parameters count from
// 1, columns from 0.
int entityID(CryptStoreConnection& connection, const QString& name) {
  CryptStoreStatement statement =
      connection.prepare(QStringLiteral("SELECT Z_ENT FROM T_PRIMARYKEY WHERE Z_NAME=?;"));
  statement.bindText(1, name);
  return statement.next() ? int(statement.columnInt64(0)) : 0;
}

// Writes what insertEntries builds as objects: same titles, dates, amounts and relations.
// Everything goes into one transaction, because SQLite would otherwise commit each of the 101,010
// rows by itself and the figure would mostly show commits.
void rawInsert(CryptStoreConnection& connection) {
  const int accountEntity = entityID(connection, QStringLiteral("Account"));
  const int entryEntity = entityID(connection, QStringLiteral("Entry"));
  connection.performInTransaction([&] {
    // The three statements are prepared once and reused for every row. As locals of the lambda
    // they are gone before performInTransaction continues after it.
    CryptStoreStatement account = connection.prepare(QStringLiteral(
        "INSERT INTO TE_ACCOUNTLISTOBJECT (Z_PK, Z_ENT, Z_VERSION, ZTITLE) VALUES (?, ?, 1, ?);"));
    CryptStoreStatement day =
        connection.prepare(QStringLiteral("INSERT INTO TE_DAYBALANCE (Z_PK, Z_VERSION, ZDATE, "
                                          "RACCOUNT, R_ORDER_ACCOUNT) VALUES (?, 1, ?, ?, ?);"));
    CryptStoreStatement entry =
        connection.prepare(QStringLiteral("INSERT INTO TE_BASISENTRY (Z_PK, Z_ENT, Z_VERSION, "
                                          "ZTITLE, ZAMOUNT, ZIS_ACTIVE, RDAY_BALANCE, "
                                          "R_ORDER_DAY_BALANCE) VALUES (?, ?, 1, ?, ?, 1, ?, ?);"));
    const int perDay = entryCount / (accountCount * daysPerAccount);
    int entryKey = 0;
    int dayKey = 0;
    for (int a = 1; a <= accountCount; ++a) {
      // Keys start at 1 while titles start at 0, so key 1 is "Account 0", as in insertEntries.
      account.bindInt64(1, a);
      account.bindInt64(2, accountEntity);
      account.bindText(3, QStringLiteral("Account %1").arg(a - 1));
      account.step();
      // SQLite refuses new bindings on a statement that was stepped and not reset, so each step is
      // followed by a reset before the next row.
      account.reset();
      for (int d = 0; d < daysPerAccount; ++d) {
        // Runs on across accounts, since it is the table's primary key: the first day of the
        // second account gets 101.
        ++dayKey;
        day.bindInt64(1, dayKey);
        // Dates are stored as seconds since 1970 in a double; d = 0 gives 1586520000, which is 10
        // April 2020 at 12:00 UTC.
        day.bindDouble(2, double(firstDay.addDays(daysPerAccount - d).toSecsSinceEpoch()));
        day.bindInt64(3, a);
        // The day's position within its account, starting at 0 for each account, unlike the key.
        day.bindInt64(4, d);
        day.step();
        day.reset();
        for (int e = 0; e < perDay; ++e) {
          // The key is raised before use and the title takes key - 1, so key 1 is "Entry 0".
          // Swapping these two lines would shift the titles against those of insertEntries.
          entry.bindInt64(1, ++entryKey);
          entry.bindInt64(2, entryEntity);
          entry.bindText(3, QStringLiteral("Entry %1").arg(entryKey - 1));
          entry.bindDouble(4, -12.34);
          entry.bindInt64(5, dayKey);
          entry.bindInt64(6, e);
          entry.step();
          entry.reset();
        }
      }
    }
    return true;
  });
}

// The library may call a benchmark function several times while it looks for an iteration count,
// so the file is built once and only its path is kept. The store used for writing is released when
// the lambda ends, before anyone opens the file for measuring.
QString storeWithEntries() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("full.kvstore"));
    Opened opened = openStore(file);
    insertEntries(*opened.context);
    opened.context->save();
    return file;
  }();
  return path;
}

// The store creates the tables and lets go of the file first; then a plain connection with the
// same password fills them. Both open benchmarks thus work on files of the same schema and number
// of rows.
QString rawFileWithEntries() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("raw-full.db"));
    rawSchema(file);
    CryptStoreConnection connection;
    connection.open(file, password);
    rawInsert(connection);
    return file;
  }();
  return path;
}

// Only the save is timed. Creating the store, inserting the objects and cleaning up happen while
// the clock is paused.
void BM_StoreSave100000Entries(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new name for each iteration, so every save writes into an empty store and not into the
    // rows of the one before.
    const QString file = folder().filePath(QStringLiteral("save-%1.kvstore").arg(run++));
    Opened opened = openStore(file);
    insertEntries(*opened.context);
    // Done before the clock resumes, so that handling the pending inserts isn't counted as part of
    // the save.
    opened.context->processPendingChanges();
    state.ResumeTiming();
    if (!opened.context->save()) state.SkipWithError("save failed");
    state.PauseTiming();
    // Lets go of the context and coordinator before the file is removed, with the clock still
    // paused.
    opened = Opened();
    QFile::remove(file);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * entryCount);
}
// The count is fixed because the library would choose it from the timed part alone and ignore the
// costly untimed inserts around it.
BENCHMARK(BM_StoreSave100000Entries)->Unit(benchmark::kMillisecond)->Iterations(2);

// Opening is left out of the time here as well, but looking up the entity numbers and preparing
// the statements are inside rawInsert and so are counted.
void BM_RawInsert100000Entries(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString file = folder().filePath(QStringLiteral("raw-%1.db").arg(run++));
    rawSchema(file);
    // Held by pointer so that the connection can be closed at a chosen moment: after the clock is
    // paused and before the file is removed.
    auto connection = std::make_unique<CryptStoreConnection>();
    connection->open(file, password);
    state.ResumeTiming();
    rawInsert(*connection);
    state.PauseTiming();
    connection.reset();
    QFile::remove(file);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * entryCount);
}
BENCHMARK(BM_RawInsert100000Entries)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- fetching one account's entries from entry tables of 10,000 to 1,000,000 rows -------------

constexpr int entriesPerAccount = 10000;
// Makes 10000 / 100 = 100 day balances per account; this too has to divide evenly, since the
// fetches expect exactly 10,000 entries.
constexpr int entriesPerDayBalance = 100;
constexpr int entriesPerSplit = 100;  // with splits: one split entry for every 100th entry

// The process's resident and peak resident memory in MiB (Linux keeps them in /proc).
double memoryMiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  // Without this file, as on systems other than Linux, the memory counters show 0 and the
  // benchmark still runs.
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The field is passed with its colon. For "VmRSS:   20480 kB" the rest is trimmed to "20480
    // kB", split at the space and divided by 1024, which gives 20 MiB.
    if (line.startsWith(field))
      return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return 0;
}

// Starts a new peak, so each benchmark reports the memory its own runs needed.
void resetPeakMemory() {
  // Writing 5 here makes Linux set the peak (VmHWM) back to the present resident size. If the file
  // can't be opened, the peak still includes earlier benchmarks.
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// The heap a run holds at its fullest, beyond what was in use before it. The resident peak alone
// can't show it: freed heap stays with the process (see main), so a fetch mostly reuses pages an
// earlier benchmark left resident.
class HeapHeld {
 public:
  // most_ is set from base_, which works because base_ is declared first; members are initialised
  // in order of declaration, whatever this list says.
  HeapHeld() : base_(inUse()), most_(base_) {}
  // Sees only the moment it is called, so call it at the end of an iteration, while the fetched
  // objects and the connection are still alive.
  void sample() { most_ = std::max(most_, inUse()); }
  // Can't go below 0: most_ starts at base_ and only grows.
  double mib() const { return double(most_ - base_) / (1024.0 * 1024.0); }

 private:
  static size_t inUse() {
    // glibc counts blocks from its arenas in uordblks and large blocks mapped on their own in
    // hblkhd. Both are needed, or a big array would be missed.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  }
  size_t base_;
  size_t most_;
};

// Call this after the loop. The peak is read here and covers everything since resetPeakMemory,
// while the base was read before the first run. base_MiB and peak_MiB are totals of the process;
// held_MiB is a difference.
void reportMemory(benchmark::State& state, double baseMiB, const HeapHeld& held) {
  state.counters["base_MiB"] = baseMiB;
  state.counters["peak_MiB"] = memoryMiB("VmHWM:");
  state.counters["held_MiB"] = held.mib();
}

// A store file of `total` entries in accounts of 10,000 (100 day balances of 100 entries each),
// written with prepared statements into the tables of an empty store, so that the store and the
// raw statements read the same file. With `splits` every 100th entry has a split entry: the
// entry table then holds rows of two entities. Built once per size.
QString fetchStoreFile(int total, bool splits) {
  // Both sides of a case, and repeated calls of one benchmark, get the same file from here, so the
  // costly build stays out of their loops.
  static QHash<QString, QString> built;
  // The name is also the key of the cache, so it must hold everything that changes the contents:
  // 100,000 entries with splits give "fetch-100000-2.kvstore".
  const QString name = QStringLiteral("fetch-%1-%2.kvstore").arg(total).arg(splits ? 2 : 1);
  const auto known = built.constFind(name);
  if (known != built.constEnd()) return *known;
  const QString file = folder().filePath(name);
  rawSchema(file);
  CryptStoreConnection connection;
  connection.open(file, password);
  const int accountEntity = entityID(connection, QStringLiteral("Account"));
  const int entryEntity = entityID(connection, QStringLiteral("Entry"));
  const int splitEntity = entityID(connection, QStringLiteral("SplitEntry"));
  connection.performInTransaction([&] {
    CryptStoreStatement account = connection.prepare(QStringLiteral(
        "INSERT INTO TE_ACCOUNTLISTOBJECT (Z_PK, Z_ENT, Z_VERSION, ZTITLE) VALUES (?, ?, 1, ?);"));
    CryptStoreStatement day =
        connection.prepare(QStringLiteral("INSERT INTO TE_DAYBALANCE (Z_PK, Z_VERSION, ZDATE, "
                                          "RACCOUNT, R_ORDER_ACCOUNT) VALUES (?, 1, ?, ?, ?);"));
    CryptStoreStatement entry =
        connection.prepare(QStringLiteral("INSERT INTO TE_BASISENTRY (Z_PK, Z_ENT, Z_VERSION, "
                                          "ZTITLE, ZAMOUNT, ZIS_ACTIVE, RDAY_BALANCE, "
                                          "R_ORDER_DAY_BALANCE) VALUES (?, ?, 1, ?, ?, 1, ?, ?);"));
    // Split rows go into the same table as entries but point to an entry through RENTRY and name
    // no day balance, so a join over RDAY_BALANCE leaves them out.
    CryptStoreStatement split =
        connection.prepare(QStringLiteral("INSERT INTO TE_BASISENTRY (Z_PK, Z_ENT, Z_VERSION, "
                                          "ZTITLE, ZAMOUNT, RENTRY) VALUES (?, ?, 1, ?, ?, ?);"));
    const int days = entriesPerAccount / entriesPerDayBalance;
    // One counter for entries and splits, because they share a table and with it the primary key.
    qint64 key = 0;
    qint64 dayKey = 0;
    // The total should be a multiple of 10,000, as the division drops any remainder: 10,000 gives
    // one account and 1,000,000 gives 100.
    for (int a = 1; a <= total / entriesPerAccount; ++a) {
      account.bindInt64(1, a);
      account.bindInt64(2, accountEntity);
      account.bindText(3, QStringLiteral("Account %1").arg(a - 1));
      account.step();
      account.reset();
      for (int d = 0; d < days; ++d) {
        day.bindInt64(1, ++dayKey);
        day.bindDouble(2, double(firstDay.addDays(days - d).toSecsSinceEpoch()));
        day.bindInt64(3, a);
        day.bindInt64(4, d);
        day.step();
        day.reset();
        for (int e = 0; e < entriesPerDayBalance; ++e) {
          const qint64 entryKey = ++key;
          entry.bindInt64(1, entryKey);
          entry.bindInt64(2, entryEntity);
          entry.bindText(3, QStringLiteral("Entry %1").arg(entryKey));
          // Spreads the amounts from -50.00 to 49.99 by key: key 1 gives -49.99, key 5000 gives 0
          // and key 10000 gives -50.00 again.
          entry.bindDouble(4, double(entryKey % 10000) / 100.0 - 50.0);
          entry.bindInt64(5, dayKey);
          entry.bindInt64(6, e);
          entry.step();
          entry.reset();
          // The test is on the key, and splits use up keys too. Entry 100 is followed by split
          // 101; the next entries take 102 to 200, and split 201 follows. A split's key is thus
          // never itself a multiple of 100.
          if (splits && entryKey % entriesPerSplit == 0) {
            split.bindInt64(1, ++key);
            split.bindInt64(2, splitEntity);
            split.bindText(3, QStringLiteral("Split of %1").arg(entryKey));
            split.bindDouble(4, 1.0);
            split.bindInt64(5, entryKey);
            split.step();
            split.reset();
          }
        }
      }
    }
    return true;
  });
  // Entered only after the rows are written, so a name found in the cache stands for a finished
  // build.
  built.insert(name, file);
  return file;
}

// `total` and `splits` choose the file, `readAmounts` what is read from each fetched row.
// registerFetchBenchmarks fills it by position, so the order of the members matters.
struct FetchCase {
  int total = 0;
  bool splits = false;
  bool readAmounts = false;
};

// The account in the middle of the file; its key is its number plus 1.
int fetchedAccount(const FetchCase& fetch) { return fetch.total / entriesPerAccount / 2; }

// Every iteration opens the store anew, so no objects or values from an earlier iteration can
// answer the fetch. The time therefore includes opening, on the raw side too.
void storeFetchOneAccount(benchmark::State& state, FetchCase fetch) {
  const QString file = fetchStoreFile(fetch.total, fetch.splits);
  // Must come after the file is built, or the memory used for building would count towards the
  // peak.
  resetPeakMemory();
  const double base = memoryMiB("VmRSS:");
  HeapHeld held;
  for (auto _ : state) {
    Opened opened = openStore(file);
    kvp::FetchRequest accounts(opened.context->entityForName(QStringLiteral("Account")));
    // Looks the account up by title, as its object is needed for the next predicate: for 1,000,000
    // rows that is 100 / 2 = "Account 50", for 10,000 rows "Account 0".
    accounts.setPredicate(kvp::Predicate::format(
        "title == %@", QStringLiteral("Account %1").arg(fetchedAccount(fetch))));
    const auto account = opened.context->executeFetchRequest(accounts);
    // Tells a failed fetch (no value) from a wrong count; value(0) below needs exactly one
    // account.
    if (!account || account->size() != 1) {
      state.SkipWithError("account missing");
      // SkipWithError doesn't leave the loop by itself, hence the break.
      break;
    }
    kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Entry")));
    request.setPredicate(kvp::Predicate::format("day_balance.account == %@", account->value(0)));
    // Days were written newest first, so rows in key order are not yet in the order asked for and
    // the sort has real work to do.
    request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("day_balance.date"))});
    const auto entries = opened.context->executeFetchRequest(request);
    // The count is 10,000 with splits as well: split entries are of another entity and must not
    // appear in the result.
    if (!entries || entries->size() != entriesPerAccount) {
      state.SkipWithError("unexpected result");
      break;
    }
    // Fetching alone needn't touch the values. This loop asks each object for its amount, and the
    // count proves that every one was there.
    if (fetch.readAmounts) {
      int read = 0;
      for (const kvp::ManagedObject* entry : *entries)
        read += entry->valueForKey(QStringLiteral("amount")).isValid() ? 1 : 0;
      if (read != entriesPerAccount) state.SkipWithError("amount missing");
    }
    benchmark::DoNotOptimize(entries);
    // Taken while the context and the result are alive; both are freed at the end of the
    // iteration.
    held.sample();
  }
  state.SetItemsProcessed(state.iterations() * entriesPerAccount);
  reportMemory(state, base, held);
}

void rawFetchOneAccount(benchmark::State& state, FetchCase fetch) {
  const QString file = fetchStoreFile(fetch.total, fetch.splits);
  resetPeakMemory();
  const double base = memoryMiB("VmRSS:");
  HeapHeld held;
  for (auto _ : state) {
    CryptStoreConnection connection;
    connection.open(file, password);
    // The two-step key path of the store's predicate and its sort, written by hand as one join. It
    // selects the entity and version columns too, though only one column per row is read below.
    CryptStoreStatement select = connection.prepare(
        QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT, t0.ZTITLE, t0.ZAMOUNT, t0.ZIS_ACTIVE, "
                       "t0.Z_VERSION FROM TE_BASISENTRY AS t0 JOIN "
                       "TE_DAYBALANCE AS t1 ON t0.RDAY_BALANCE = t1.Z_PK WHERE t1.RACCOUNT = ? "
                       "ORDER BY t1.ZDATE ASC;"));
    // The raw side needs no look-up by title, since the key is known: "Account 50" has key 51.
    select.bindInt64(1, fetchedAccount(fetch) + 1);
    int rows = 0;
    while (select.next()) {
      // Column 3 is the amount and column 2 the title. DoNotOptimize keeps the compiler from
      // dropping a read whose result is otherwise unused.
      if (fetch.readAmounts)
        benchmark::DoNotOptimize(select.columnDouble(3));
      else
        benchmark::DoNotOptimize(select.columnText(2));
      ++rows;
    }
    if (rows != entriesPerAccount) state.SkipWithError("unexpected result");
    // Rows are read one at a time and not collected, so this shows what the open connection and
    // statement hold, not 10,000 rows.
    held.sample();
  }
  state.SetItemsProcessed(state.iterations() * entriesPerAccount);
  reportMemory(state, base, held);
}

// Every entry of a file of 100,000 (one kind of row) and the amount of each: a fetch larger than
// the values the store reads ahead with a fetch.
constexpr int allEntriesTotal = 100000;

// Uses a file without splits, so that the table holds entries only and the raw side can read it
// whole, without a condition on the entity.
void storeFetchAllEntriesAndReadAmounts(benchmark::State& state) {
  const QString file = fetchStoreFile(allEntriesTotal, false);
  resetPeakMemory();
  const double base = memoryMiB("VmRSS:");
  HeapHeld held;
  for (auto _ : state) {
    Opened opened = openStore(file);
    kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Entry")));
    const auto entries = opened.context->executeFetchRequest(request);
    if (!entries || entries->size() != allEntriesTotal) {
      state.SkipWithError("unexpected result");
      break;
    }
    int read = 0;
    for (const kvp::ManagedObject* entry : *entries)
      read += entry->valueForKey(QStringLiteral("amount")).isValid() ? 1 : 0;
    if (read != allEntriesTotal) state.SkipWithError("amount missing");
    held.sample();
  }
  state.SetItemsProcessed(state.iterations() * allEntriesTotal);
  reportMemory(state, base, held);
}

void rawFetchAllEntriesAndReadAmounts(benchmark::State& state) {
  const QString file = fetchStoreFile(allEntriesTotal, false);
  resetPeakMemory();
  const double base = memoryMiB("VmRSS:");
  HeapHeld held;
  for (auto _ : state) {
    CryptStoreConnection connection;
    connection.open(file, password);
    // No WHERE and no ORDER BY: the table has one kind of row here, and the store's request asks
    // for no order either.
    CryptStoreStatement select = connection.prepare(QStringLiteral(
        "SELECT Z_PK, Z_ENT, ZTITLE, ZAMOUNT, ZIS_ACTIVE, Z_VERSION FROM TE_BASISENTRY;"));
    int rows = 0;
    while (select.next()) {
      benchmark::DoNotOptimize(select.columnDouble(3));
      ++rows;
    }
    if (rows != allEntriesTotal) state.SkipWithError("unexpected result");
    held.sample();
  }
  state.SetItemsProcessed(state.iterations() * allEntriesTotal);
  reportMemory(state, base, held);
}

// --- the first fetch in a fresh process --------------------------------------------------------
// What a user waits for after starting the application: a process whose heap has not grown yet
// opens the file, fetches every entry and reads each amount. Each repetition runs this program
// again as a child that does the work once and answers the time it took, so that the growth of
// the heap (page faults, zeroed pages) is in the figure for both sides.

const char* const freshChildOption = "--fresh-fetch-child";

// The child's side: does one fetch of `file` (ours or raw) and prints its seconds.
int runFreshChild(const QString& kind, const QString& file) {
  // The clock starts after the process and its QCoreApplication are up, so starting them is not in
  // the figure.
  const auto start = std::chrono::steady_clock::now();
  int read = 0;
  // Any other word than "ours" selects the raw side.
  if (kind == QLatin1String("ours")) {
    Opened opened = openStore(file);
    kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Entry")));
    const auto entries = opened.context->executeFetchRequest(request);
    // A failed fetch leaves `read` at 0 and is caught by the count check below.
    if (entries)
      for (const kvp::ManagedObject* entry : *entries)
        read += entry->valueForKey(QStringLiteral("amount")).isValid() ? 1 : 0;
  } else {
    CryptStoreConnection connection;
    connection.open(file, password);
    CryptStoreStatement select = connection.prepare(QStringLiteral(
        "SELECT Z_PK, Z_ENT, ZTITLE, ZAMOUNT, ZIS_ACTIVE, Z_VERSION FROM TE_BASISENTRY;"));
    while (select.next()) {
      benchmark::DoNotOptimize(select.columnDouble(3));
      ++read;
    }
  }
  // Taken after the branch has ended, so both sides include closing the file and freeing what was
  // fetched.
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // Prints nothing in this case; the parent goes by the exit code.
  if (read != allEntriesTotal) return 2;
  // The parent parses the whole of standard output as one number, so the child must print nothing
  // else there.
  std::printf("%.9f\n", seconds.count());
  return 0;
}

void freshProcessFetch(benchmark::State& state, const char* kind) {
  // The parent builds the file before the loop; the child only opens it by its path.
  const QString file = fetchStoreFile(allEntriesTotal, false);
  for (auto _ : state) {
    QProcess child;
    // Three arguments after the program's name make argc 4, which is what main checks to recognise
    // a child. Change both together.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(freshChildOption), QString::fromLatin1(kind), file});
    // -1 waits without a limit, as the default of 30 seconds could cut a slow run short. A child
    // that never started also ends up here.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
      state.SkipWithError("child failed");
      break;
    }
    bool ok = false;
    const double seconds = child.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok) {
      state.SkipWithError("child answered no time");
      break;
    }
    // Reports the child's own time in place of the time this loop took. It counts only because
    // these benchmarks are registered with UseManualTime.
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * allEntriesTotal);
}

// Each case as "<case>/Ours" beside "<case>/Raw", so the reporter prints their ratio.
void registerFetchBenchmarks() {
  // Two ways of reading, three sizes and files with or without splits make 12 cases, each
  // registered for both sides.
  for (const bool readAmounts : {false, true}) {
    for (const int total : {10000, 100000, 1000000}) {
      for (const bool splits : {false, true}) {
        const FetchCase fetch{total, splits, readAmounts};
        // Gives names such as "FetchOneAccountSorted/100000/2kinds"; both sides must share this
        // part exactly to be paired.
        const std::string name =
            std::string(readAmounts ? "FetchOneAccountReadAmounts/" : "FetchOneAccountSorted/") +
            std::to_string(total) + (splits ? "/2kinds" : "/1kind");
        benchmark::RegisterBenchmark((name + "/Ours").c_str(), storeFetchOneAccount, fetch)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/Raw").c_str(), rawFetchOneAccount, fetch)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RegisterBenchmark("FetchAllEntriesReadAmounts/100000/Ours",
                               storeFetchAllEntriesAndReadAmounts)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FetchAllEntriesReadAmounts/100000/Raw",
                               rawFetchAllEntriesAndReadAmounts)
      ->Unit(benchmark::kMillisecond);
  // Ten fresh processes on each side.
  benchmark::RegisterBenchmark("FreshProcessFetchAllEntriesReadAmounts/100000/Ours",
                               freshProcessFetch, "ours")
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FreshProcessFetchAllEntriesReadAmounts/100000/Raw",
                               freshProcessFetch, "raw")
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
}

// The Opened is destroyed at the end of each iteration, so the time covers closing as well as
// opening.
void BM_StoreOpenWith100000Entries(benchmark::State& state) {
  const QString file = storeWithEntries();
  for (auto _ : state) {
    Opened opened = openStore(file);
    if (!opened.store) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened.store);
  }
}
BENCHMARK(BM_StoreOpenWith100000Entries)->Unit(benchmark::kMillisecond);

void BM_RawOpenWith100000Entries(benchmark::State& state) {
  const QString file = rawFileWithEntries();
  for (auto _ : state) {
    CryptStoreConnection connection;
    connection.open(file, password);
    // SQLCipher tests a key only when the file is first read. Looking up a table makes sure the
    // raw side has really read and decrypted something.
    bool exists = false;
    if (!connection.hasTable(QStringLiteral("TE_BASISENTRY"), &exists) || !exists)
      state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_RawOpenWith100000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // As the application does (see its main): freed heap is kept for the next fetch.
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  // Checked before anything else is set up: a child needs neither the private home nor the
  // benchmarks. The heap setting above is already in force, so the child runs under the same one.
  if (argc == 4 && qstrcmp(argv[1], freshChildOption) == 0) {
    QCoreApplication app(argc, argv);
    return runFreshChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  // Never touch the user's own settings: a private home for the run.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  // These benchmarks are registered at run time and so must be added before the run starts; those
  // with the BENCHMARK macro are registered before main.
  registerFetchBenchmarks();
  return kvbench::runWithRatios(argc, argv, "Raw");
}
