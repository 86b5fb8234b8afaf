// Costs of the entity layer on a CryptStore file: inserting and saving 100,000 entries with
// splits and their day balances through the entity classes, beside the same inserts through
// plain objects of the object graph; fetching the 10,000 entries of one account sorted by date
// as entity objects and reading their amounts, beside the raw SQLCipher query.

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCManagedObjectContext.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "CryptStoreConnection.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

// Entry i lands on account i % 10 and day (i / 10) % 100, which makes 10 * 100 = 1,000 day
// balances with 100 entries apiece and 10,000 entries per account. insertThroughEntities and
// insertThroughPlainObjects read back a day balance for every account and day at their end without
// a null check, so entryCount must stay at or above accountCount * daysPerAccount.
constexpr int entryCount = 100000;
constexpr int accountCount = 10;
constexpr int daysPerAccount = 100;
// Used by open and by the raw query's connection. Both must give the same one, because the raw
// query reads the file that the entity classes wrote.
const QString password = QStringLiteral("bench password");
// In UTC, so adding days keeps midnight and no daylight saving shift gets into the dates that the
// fetches sort by.
const QDateTime firstDay(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// Made at the first call and deleted with its contents at program exit. That lifetime lets the
// file of storeWithEntries serve several benchmarks.
QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

QByteArray modelJson() {
  QFile file(kvp::Bundle::pathForResource(QStringLiteral("Kavaro4_DataModel_3"),
                                          QStringLiteral("json"), QStringLiteral("model")));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Parsed once and shared by the coordinators of all later opens, so reading the JSON does not
// count again with each opened store.
std::shared_ptr<const kvp::ManagedObjectModel> entityModel() {
  static const auto model = kvp::ManagedObjectModel::fromJson(modelJson());
  return model;
}

// The same model with class names no class is registered under: plain objects.
std::shared_ptr<const kvp::ManagedObjectModel> plainModel() {
  // The replacement matches the text literally, including the single space after the colon:
  // "class": "KvCDEntry" becomes "class": "BenchPlainEntry". If the JSON were written with other
  // spacing, nothing would be replaced and the plain side would run with the entity classes.
  // Entity names stay as they are, so both models are asked for "Account", "Entry" and so on.
  static const auto model = kvp::ManagedObjectModel::fromJson(
      modelJson().replace("\"class\": \"KvCD", "\"class\": \"BenchPlain"));
  return model;
}

// Members are destroyed in reverse order, so the context goes before this struct lets go of the
// coordinator it works on.
struct Opened {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
};

Opened open(const QString& path, bool entities) {
  // The store type has to be known before addPersistentStore below names it. The call is repeated
  // with each open, so no benchmark depends on another having run first, whatever filter is set.
  CryptStore::registerStoreType();
  Opened opened;
  opened.coordinator =
      std::make_shared<kvp::PersistentStoreCoordinator>(entities ? entityModel() : plainModel());
  opened.coordinator->addPersistentStore(CryptStore::StoreType, QString(),
                                         QUrl::fromLocalFile(path),
                                         {{CryptStore::PasswordOption, password}});
  // The flag picks model and context class together. Callers that pass true downcast the context
  // to KvCManagedObjectContext with an unchecked static_cast, so the two choices must stay paired.
  if (entities)
    opened.context = std::make_unique<KvCManagedObjectContext>(nullptr);
  else
    opened.context = std::make_unique<kvp::ManagedObjectContext>();
  opened.context->setPersistentStoreCoordinator(opened.coordinator);
  return opened;
}

// Amounts are negative and repeat after 500 entries: i = 1234 gives "-234.34" and i = 7 gives
// "-7.07". The cents are padded to two digits; without the padding, 7 would become "-7.7", another
// value.
kvp::Decimal amountOf(int i) {
  return kvp::Decimal::fromString(
      QStringLiteral("-%1.%2").arg(i % 500).arg(i % 100, 2, 10, QLatin1Char('0')));
}

// Entry i books on account i % 10, day (i / 10) % 100; every fifth entry has two splits.
// The day balance of an account and day is looked up, made when missing, and its end balance
// moved by the amount; start balances are chained at the end.
void insertThroughEntities(KvCManagedObjectContext& context) {
  QList<KvCDAccount*> accounts;
  // Keyed by account * 100 + day. Entry 1234 has account 4 and day 123 % 100 = 23, so its day
  // balance is under 423. Days stay below daysPerAccount, which keeps the keys of two accounts
  // apart.
  QHash<qint64, KvCDDayBalance*> days;
  for (int a = 0; a < accountCount; ++a) {
    KvCDAccount* account = KvCDAccount::insertNewObjectInContext(&context);
    account->setTitle(QStringLiteral("Account %1").arg(a));
    account->setStart_amount(kvp::Decimal());
    accounts.append(account);
  }
  for (int i = 0; i < entryCount; ++i) {
    const int a = i % accountCount, d = (i / accountCount) % daysPerAccount;
    // The subscript adds a null pointer for a new key, and the reference lets the branch below
    // fill that slot without a second lookup. It is good only until the next insertion into the
    // hash, so it is taken anew for each entry.
    KvCDDayBalance*& day = days[qint64(a) * daysPerAccount + d];
    if (!day) {
      day = KvCDDayBalance::insertNewObjectInContext(&context);
      day->setDate(firstDay.addDays(d));
      day->setAccount(accounts[a]);
      // Gives the running addition further down a value to start from.
      day->setEnd_balance(kvp::Decimal());
    }
    KvCDEntry* entry = KvCDEntry::insertNewObjectInContext(&context);
    const kvp::Decimal amount = amountOf(i);
    entry->setTitle(QStringLiteral("Entry %1").arg(i));
    entry->setAmount(amount);
    entry->setIs_active(true);
    day->addEntriesObject(entry);
    // Until the last loop, end_balance holds only the sum of this day's amounts, not a balance
    // carried over from earlier days.
    day->setEnd_balance(day->end_balance() + amount);
    // As i % 5 == 0 means that i % 10 is 0 or 5, the 20,000 split entries and their 40,000 splits
    // all fall on accounts 0 and 5. Account 3, which the fetch benchmarks read, has none.
    if (i % 5 == 0) {
      for (int s = 0; s < 2; ++s) {
        KvCDSplitEntry* split = KvCDSplitEntry::insertNewObjectInContext(&context);
        // Splits do not enter the day balance. Entry 10 of -10.10 gets splits of -10.10 and
        // -11.11.
        split->setAmount(amountOf(i + s));
        split->setTitle(QStringLiteral("Split %1").arg(s));
        entry->addSplitsObject(split);
      }
    }
  }
  for (int a = 0; a < accountCount; ++a) {
    kvp::Decimal balance;
    // Days must be walked in ascending order, since each one starts where the one before ended.
    // With a running balance of -8 and a day's sum of -3, the day gets start -8 and end -11, and
    // -11 is carried to the next day and finally to the account.
    for (int d = 0; d < daysPerAccount; ++d) {
      KvCDDayBalance* day = days.value(qint64(a) * daysPerAccount + d);
      // Read before setEnd_balance below replaces the day's sum with the chained balance.
      const kvp::Decimal change = day->end_balance();
      day->setStart_balance(balance);
      balance = balance + change;
      day->setEnd_balance(balance);
    }
    accounts[a]->setBalance(balance);
  }
}

// The same objects and values with the object graph's own key-value calls: no identities, no
// stamps.
void insertThroughPlainObjects(kvp::ManagedObjectContext& context) {
  // The steps, their order and the values follow insertThroughEntities one by one. A change to one
  // function belongs in the other too, or the two benchmarks stop measuring the same work.
  const QString title = QStringLiteral("title"), amountKey = QStringLiteral("amount");
  const QString endBalance = QStringLiteral("end_balance"),
                startBalance = QStringLiteral("start_balance");
  QList<kvp::ManagedObject*> accounts;
  QHash<qint64, kvp::ManagedObject*> days;
  for (int a = 0; a < accountCount; ++a) {
    kvp::ManagedObject* account =
        context.insertNewObjectForEntityForName(QStringLiteral("Account"));
    account->setValueForKey(QStringLiteral("Account %1").arg(a), title);
    // Decimal is not one of QVariant's built-in types, so it is wrapped with fromValue. The
    // strings, dates and bools around it convert by themselves.
    account->setValueForKey(QVariant::fromValue(kvp::Decimal()), QStringLiteral("start_amount"));
    accounts.append(account);
  }
  for (int i = 0; i < entryCount; ++i) {
    const int a = i % accountCount, d = (i / accountCount) % daysPerAccount;
    // The same slot by reference as on the entity side: null for a new day, filled in the branch
    // below.
    kvp::ManagedObject*& day = days[qint64(a) * daysPerAccount + d];
    if (!day) {
      day = context.insertNewObjectForEntityForName(QStringLiteral("DayBalance"));
      day->setValueForKey(firstDay.addDays(d), QStringLiteral("date"));
      day->setRelatedObject(QStringLiteral("account"), accounts[a]);
      day->setValueForKey(QVariant::fromValue(kvp::Decimal()), endBalance);
    }
    kvp::ManagedObject* entry = context.insertNewObjectForEntityForName(QStringLiteral("Entry"));
    const kvp::Decimal amount = amountOf(i);
    entry->setValueForKey(QStringLiteral("Entry %1").arg(i), title);
    entry->setValueForKey(QVariant::fromValue(amount), amountKey);
    entry->setValueForKey(true, QStringLiteral("is_active"));
    day->addRelatedObject(QStringLiteral("entries"), entry);
    // The sum is read back as a Decimal, added to and wrapped again, the counterpart of the typed
    // getter and setter on the entity side.
    day->setValueForKey(QVariant::fromValue(day->decimalValue(endBalance) + amount), endBalance);
    if (i % 5 == 0) {
      for (int s = 0; s < 2; ++s) {
        kvp::ManagedObject* split =
            context.insertNewObjectForEntityForName(QStringLiteral("SplitEntry"));
        split->setValueForKey(QVariant::fromValue(amountOf(i + s)), amountKey);
        split->setValueForKey(QStringLiteral("Split %1").arg(s), title);
        entry->addRelatedObject(QStringLiteral("splits"), split);
      }
    }
  }
  for (int a = 0; a < accountCount; ++a) {
    kvp::Decimal balance;
    for (int d = 0; d < daysPerAccount; ++d) {
      kvp::ManagedObject* day = days.value(qint64(a) * daysPerAccount + d);
      // As on the entity side, the day's sum has to be taken before end_balance is overwritten.
      const kvp::Decimal change = day->decimalValue(endBalance);
      day->setValueForKey(QVariant::fromValue(balance), startBalance);
      balance = balance + change;
      day->setValueForKey(QVariant::fromValue(balance), endBalance);
    }
    accounts[a]->setValueForKey(QVariant::fromValue(balance), QStringLiteral("balance"));
  }
}

void insertAndSave(benchmark::State& state, bool entities) {
  // Shared by the plain and the entity benchmark, so a file name is not used twice in one process
  // and each round starts with a store of its own.
  static int run = 0;
  for (auto _ : state) {
    // Creating and opening the store, and at the first round parsing the model, stay out of the
    // measured time.
    state.PauseTiming();
    const QString path = folder().filePath(QStringLiteral("insert-%1.kvstore").arg(run++));
    Opened opened = open(path, entities);
    state.ResumeTiming();
    // The cast holds because open made a KvCManagedObjectContext for this same flag.
    if (entities)
      insertThroughEntities(static_cast<KvCManagedObjectContext&>(*opened.context));
    else
      insertThroughPlainObjects(*opened.context);
    // Saving is part of the measured time; the inserts before it only build objects in the
    // context.
    if (!opened.context->save()) state.SkipWithError("save failed");
    state.PauseTiming();
    // Context first, then coordinator, and only then the file, so that the store is let go before
    // its file is removed.
    opened.context.reset();
    opened.coordinator.reset();
    QFile::remove(path);
    state.ResumeTiming();
  }
  // Counts entries only. Two rounds make 200,000 items; splits, day balances and accounts are in
  // the time but not in the rate.
  state.SetItemsProcessed(state.iterations() * entryCount);
}

void BM_PlainInsertAndSave100000EntriesWithSplits(benchmark::State& state) {
  insertAndSave(state, false);
}
// A fixed count keeps the library from choosing its own number of these long rounds.
BENCHMARK(BM_PlainInsertAndSave100000EntriesWithSplits)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_EntityInsertAndSave100000EntriesWithSplits(benchmark::State& state) {
  insertAndSave(state, true);
}
BENCHMARK(BM_EntityInsertAndSave100000EntriesWithSplits)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

const QString& storeWithEntries() {
  // The initialiser runs once, at the first call, and later calls return the stored path. The
  // context and coordinator in it end with the lambda, so the fetch benchmarks open the file
  // afresh. They call this before their loops, which keeps the filling out of their times.
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("fetch.kvstore"));
    Opened opened = open(file, true);
    insertThroughEntities(static_cast<KvCManagedObjectContext&>(*opened.context));
    opened.context->save();
    return file;
  }();
  return path;
}

void BM_EntityFetch10000EntriesOfOneAccountSortedByDate(benchmark::State& state) {
  const QString file = storeWithEntries();
  for (auto _ : state) {
    // A new coordinator and context for each round, so no objects of the round before are at hand.
    // Opening the store is therefore part of this time, as it is in the raw benchmark.
    Opened opened = open(file, true);
    kvp::FetchRequest accounts(opened.context->entityForName(QStringLiteral("Account")));
    accounts.setPredicate(kvp::Predicate::format("title == %@", "Account 3"));
    const auto found = opened.context->executeFetchRequest(accounts);
    // On an empty list value(0) gives nullptr, where an index access would be out of range.
    kvp::ManagedObject* account = found ? found->value(0) : nullptr;
    kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Entry")));
    // Filter and sort both go through the day balance, since an entry has neither account nor date
    // of its own here. The raw benchmark writes the same path as a join.
    request.setPredicate(kvp::Predicate::format("day_balance.account == %@", account));
    request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("day_balance.date"))});
    const auto entries = opened.context->executeFetchRequest(request);
    // Account 3 holds entries 3, 13, 23 and so on, 100,000 / 10 = 10,000 in all. Another count
    // means that the timing was taken on the wrong data.
    if (!entries || entries->size() != entryCount / accountCount)
      state.SkipWithError("unexpected result");
    kvp::Decimal sum;
    // Reading the amounts belongs to the measurement, because a fetch may leave work to the first
    // access. The cast relies on the store having been opened with the entity model.
    for (kvp::ManagedObject* object : *entries)
      sum = sum + static_cast<KvCDEntry*>(object)->amount();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (entryCount / accountCount));
}
BENCHMARK(BM_EntityFetch10000EntriesOfOneAccountSortedByDate)->Unit(benchmark::kMillisecond);

// Where the time of the entity fetch goes: opening, the fetch itself, and the first reads.
void BM_EntityFetchParts(benchmark::State& state) {
  const QString file = storeWithEntries();
  // Milliseconds summed over all rounds; the counters at the end divide them by the number of
  // rounds.
  double openMs = 0, fetchMs = 0, readMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    Opened opened = open(file, true);
    kvp::FetchRequest accounts(opened.context->entityForName(QStringLiteral("Account")));
    accounts.setPredicate(kvp::Predicate::format("title == %@", "Account 3"));
    const auto found = opened.context->executeFetchRequest(accounts);
    // Covers opening the store and also finding the account, so that fetch_ms holds the entry
    // fetch alone. 2,500,000 ns add 2.5.
    openMs += timer.nsecsElapsed() / 1e6;
    timer.restart();
    kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Entry")));
    request.setPredicate(kvp::Predicate::format("day_balance.account == %@", found->value(0)));
    request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("day_balance.date"))});
    const auto entries = opened.context->executeFetchRequest(request);
    fetchMs += timer.nsecsElapsed() / 1e6;
    timer.restart();
    kvp::Decimal sum;
    for (kvp::ManagedObject* object : *entries)
      sum = sum + static_cast<KvCDEntry*>(object)->amount();
    benchmark::DoNotOptimize(sum);
    // The context and the results are destroyed after this point, at the end of the round. That
    // time is in the benchmark's total but in none of the three counters, so they add up to less
    // than the total.
    readMs += timer.nsecsElapsed() / 1e6;
  }
  state.counters["open_ms"] = benchmark::Counter(openMs, benchmark::Counter::kAvgIterations);
  state.counters["fetch_ms"] = benchmark::Counter(fetchMs, benchmark::Counter::kAvgIterations);
  state.counters["read_ms"] = benchmark::Counter(readMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EntityFetchParts)->Unit(benchmark::kMillisecond);

void BM_RawFetch10000EntriesOfOneAccountSortedByDate(benchmark::State& state) {
  const QString file = storeWithEntries();
  for (auto _ : state) {
    // Opened in each round, like the store on the entity side, so that both times include
    // unlocking the file.
    CryptStoreConnection connection;
    connection.open(file, password);
    CryptStoreStatement accounts = connection.prepare(
        QStringLiteral("SELECT Z_PK FROM TE_ACCOUNTLISTOBJECT WHERE ZTITLE = 'Account 3';"));
    const qint64 key = accounts.next() ? accounts.columnInt64(0) : 0;
    // The entity fetch in SQL: the join stands for day_balance, the condition for its account and
    // the ordering for its date. Column numbers below follow this list from 0, so ZAMOUNT is
    // column 3 and moving a column changes what is summed.
    CryptStoreStatement select = connection.prepare(
        QStringLiteral("SELECT t0.Z_PK, t0.Z_ENT, t0.ZTITLE, t0.ZAMOUNT, t0.ZIS_ACTIVE, "
                       "t0.Z_VERSION FROM TE_BASISENTRY AS t0 JOIN "
                       "TE_DAYBALANCE AS t1 ON t0.RDAY_BALANCE = t1.Z_PK WHERE t1.RACCOUNT = ? "
                       "ORDER BY t1.ZDATE ASC;"));
    // Parameters count from 1, unlike the columns.
    select.bindInt64(1, key);
    int rows = 0;
    // Amounts are summed as doubles here and as Decimal on the entity side, so the gap between the
    // two benchmarks includes the cost of decimal arithmetic.
    double sum = 0;
    while (select.next()) {
      sum += select.columnDouble(3);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    if (rows != entryCount / accountCount) state.SkipWithError("unexpected result");
  }
  state.SetItemsProcessed(state.iterations() * (entryCount / accountCount));
}
BENCHMARK(BM_RawFetch10000EntriesOfOneAccountSortedByDate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Takes the library's own flags out of argc and argv before the benchmarks are chosen and run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
