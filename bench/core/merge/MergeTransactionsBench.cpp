// The contents of the accounts in a merge: a database of 50,000 transactions (20 accounts, 250
// days of 10 transactions each; every twentieth transaction with two splits) merged with its
// unchanged copy ("Transactions/Unchanged") and with a copy in which every tenth transaction
// was changed later than the last synchronisation ("Transactions/Changed": B wins, nothing is
// asked). Beside them ("Transactions/Fetch") opening both stores and fetching every day
// balance, transaction and split once. "Transactions/Memory" runs the unchanged merge once and
// reports the growth of the peak resident memory during it against the larger store file;
// "Transactions/FetchMemory" the same for the fetch.
//
// The whole merge as a user starts it ("WholeUnchanged/Ours", "WholeChanged/Ours": the merge
// thread with every phase, its saves, the result store written and handed over) beside copying
// A, opening both stores and fetching every object of every kind with its values (".../Fetch").
// "WholeMemory/Ours" and "WholeMemory/Fetch" report the growth of the peak resident memory of the
// changed merge and of the fetch against the larger store file, and the heap held at the end of
// each phase's save (the most of it as "heap_peak_MB").

#include "BenchHome.h"
#include "KvCDEntityClasses.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseMergeDelegateProtocol.h"

#include "CryptStore.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "EntityDescription.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include <malloc.h>

#include <cstdio>

#include <memory>

namespace {

QTemporaryDir& txBenchFolder() {
  static QTemporaryDir dir;
  return dir;
}

QString txBenchPath(const QString& name) { return QDir(txBenchFolder().path()).filePath(name); }

struct TxBenchStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  bool open(const QString& path) {
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    KvCDEntityClasses::registerClasses();
    if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
      CryptStore::registerStoreType();
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
    options.insert(CryptStore::PasswordOption, QString(""));
    if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(),
                                         QUrl::fromLocalFile(path), options))
      return false;
    context = std::make_unique<kvp::ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return true;
  }
};

QDateTime txBenchDay(int offset) {
  return QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc()).addDays(offset);
}

constexpr int kTxAccounts = 20;
constexpr int kTxDays = 250;
constexpr int kTxPerDay = 10;

bool makeTxStore(const QString& path) {
  if (QFile::exists(path)) return true;
  TxBenchStore store;
  if (!store.open(path)) return false;
  kvp::ManagedObjectContext* context = store.context.get();
  const auto make = [&](const char* entity, const QVariantMap& values = {}) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setPrimitiveValueForKey(it.value(), it.key());
    object->setPrimitiveValueForKey(txBenchDay(0), "sync_last_change_date");
    return object;
  };
  const auto money = [](int cents) {
    return QVariant::fromValue(kvp::Decimal(cents).multiplyingByPowerOf10(-2));
  };
  kvp::ManagedObject* user = context->insertNewObjectForEntityForName("User");
  user->setPrimitiveValueForKey("EUR", "main_currency");
  kvp::ManagedObject* root = make("AccountList", {{"currency", "EUR"}});
  user->setRelatedObject("mainAccountList", root);
  // The other roots every database has.
  user->setRelatedObject("mainStockList", make("StockList", {{"currency", "EUR"}}));
  user->setRelatedObject("mainBudgetList", make("BudgetList"));
  user->setRelatedObject("mainAnalysesList", make("AnalysesList"));
  int n = 0;
  for (int a = 0; a < kTxAccounts; ++a) {
    kvp::ManagedObject* account = make("Account", {{"title", QStringLiteral("Account %1").arg(a)}});
    account->setRelatedObject("list", root);
    for (int d = 0; d < kTxDays; ++d) {
      kvp::ManagedObject* day = make("DayBalance", {{"date", txBenchDay(d)}});
      for (int e = 0; e < kTxPerDay; ++e, ++n) {
        kvp::ManagedObject* entry = make("Entry", {{"amount", money(-(n % 997) - 1)},
                                                   {"is_active", true},
                                                   {"title", QStringLiteral("Entry %1").arg(n)},
                                                   {"tags", "home food"}});
        day->addRelatedObject("entries", entry);
        if (n % 20 == 0)
          for (int s = 0; s < 2; ++s) {
            kvp::ManagedObject* split =
                make("SplitEntry", {{"amount", money(-(s + 1))}, {"title", "Split"}});
            entry->addRelatedObject("splits", split);
          }
      }
      account->addRelatedObject("day_balances", day);
    }
  }
  // What the application writes into every store it makes; a whole merge checks it.
  for (kvp::IncrementalStore* persistent : store.coordinator->persistentStores()) {
    QVariantMap metadata = store.coordinator->metadataForPersistentStore(persistent);
    metadata.insert(QStringLiteral("creatorApp"), QStringLiteral("Kavaro4"));
    metadata.insert(KvCOpenDatabaseManager::metadataDatabaseVersionKey(), qint64(3));
    store.coordinator->setMetadataForPersistentStore(metadata, persistent);
  }
  return context->save();
}

// The copy in which every tenth transaction has a new title and amount, changed after the last
// synchronisation.
bool makeChangedCopy(const QString& source, const QString& path) {
  if (QFile::exists(path)) return true;
  if (!QFile::copy(source, path)) return false;
  TxBenchStore store;
  if (!store.open(path)) return false;
  kvp::FetchRequest request;
  request.setEntityName("Entry");
  int i = 0;
  for (kvp::ManagedObject* entry :
       store.context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>())) {
    if (i++ % 10 != 0) continue;
    entry->setPrimitiveValueForKey(entry->stringValue("title") + " (B)", "title");
    entry->setPrimitiveValueForKey(
        QVariant::fromValue(entry->decimalValue("amount").adding(kvp::Decimal(1))), "amount");
    entry->setPrimitiveValueForKey(txBenchDay(20), "sync_last_change_date");
  }
  return store.context->save();
}

qint64 fetchTransactions(kvp::ManagedObjectContext* context) {
  qint64 touched = 0;
  for (const char* entity : {"DayBalance", "Entry", "SplitEntry"}) {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    for (const kvp::ManagedObject* object :
         context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      touched += object->stringValue("sync_unique_id").size();
  }
  return touched;
}

// The contents step of the accounts phase on two stores opened here; false when it failed.
bool mergeTransactionsOnce(const QString& a, const QString& b, bool expectUnchanged) {
  auto storeA = std::make_unique<TxBenchStore>();
  auto storeB = std::make_unique<TxBenchStore>();
  if (!storeA->open(a) || !storeB->open(b)) return false;
  auto engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(a), QUrl::fromLocalFile(b));
  engine->setLastSyncDateBetweenDatabases(txBenchDay(10));
  engine->setCurrentSyncDate(txBenchDay(30));
  engine->adoptContextsForBenchmark(std::move(storeA->context), std::move(storeB->context), false);
  KvErrorPtr error;
  if (!engine->mergeAccountTreeWithError(&error)) return false;
  auto accountsB = engine->allObjectsOfEntityNamedOfMocWithError("Account", engine->mocB(), &error);
  if (!accountsB) return false;
  KvCDatabaseMergeManager::ObjectMapTable rules;
  for (kvp::ManagedObject* accountB : *accountsB) {
    const auto accountA = engine->mappedAccounts.objectForKey(accountB);
    if (!accountA || !engine->mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
                         accountB, *accountA, rules, &error))
      return false;
  }
  if (!engine->analyseTransferStatusOfTransactionsFromBVersionBISWinnerError(
          engine->transactionsFromBToCheckTransfersWithBWinner, true, &error))
    return false;
  if (engine->mappedDayBalances.count() != std::size_t(kTxAccounts * kTxDays)) return false;
  // An unchanged copy changes no transaction.
  if (expectUnchanged)
    for (kvp::ManagedObject* object : engine->mocA()->updatedObjects())
      if (object->entity()->name() == QLatin1String("Entry")) return false;
  return true;
}

bool prepareTx(QString* a, QString* b, QString* changed) {
  *a = txBenchPath("tx-a.kvcryptdata");
  *b = txBenchPath("tx-b.kvcryptdata");
  *changed = txBenchPath("tx-changed.kvcryptdata");
  if (!makeTxStore(*a)) return false;
  if (!QFile::exists(*b) && !QFile::copy(*a, *b)) return false;
  return makeChangedCopy(*a, *changed);
}

void BM_TxMerge(benchmark::State& state, bool changed) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  const QString work = txBenchPath("work-a.kvcryptdata");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(work);
    QFile::copy(a, work);
    state.ResumeTiming();
    if (!mergeTransactionsOnce(work, changed ? c : b, !changed))
      return state.SkipWithError("merge failed");
  }
}

void BM_TxMerge_Unchanged(benchmark::State& state) { BM_TxMerge(state, false); }
void BM_TxMerge_Changed(benchmark::State& state) { BM_TxMerge(state, true); }

void BM_TxMerge_Fetch(benchmark::State& state) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  const QString work = txBenchPath("work-a.kvcryptdata");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(work);
    QFile::copy(a, work);
    state.ResumeTiming();
    TxBenchStore storeA, storeB;
    if (!storeA.open(work) || !storeB.open(b)) return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(fetchTransactions(storeA.context.get()) +
                             fetchTransactions(storeB.context.get()));
  }
}

qint64 txProcStatusKB(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}

void BM_TxMerge_Memory(benchmark::State& state, bool merge) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  const QString work = txBenchPath("work-a.kvcryptdata");
  double growthMB = 0, storeMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(work);
    QFile::copy(a, work);
    // Freed memory of the earlier runs goes back first, so that the growth is this merge's.
    malloc_trim(0);
    const qint64 before = txProcStatusKB("VmRSS:");
    // Sets the peak to the present resident size, so that the peak below is this merge's.
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
      return state.SkipWithError("cannot reset the peak resident size");
    clear.close();
    state.ResumeTiming();
    if (merge) {
      if (!mergeTransactionsOnce(work, b, true)) return state.SkipWithError("merge failed");
    } else {
      TxBenchStore storeA, storeB;
      if (!storeA.open(work) || !storeB.open(b)) return state.SkipWithError("open failed");
      benchmark::DoNotOptimize(fetchTransactions(storeA.context.get()) +
                               fetchTransactions(storeB.context.get()));
    }
    state.PauseTiming();
    growthMB = double(txProcStatusKB("VmHWM:") - before) / 1024.0;
    storeMB = double(qMax(QFileInfo(work).size(), QFileInfo(b).size())) / (1024.0 * 1024.0);
    state.ResumeTiming();
  }
  state.counters["peak_growth_MB"] = growthMB;
  state.counters["store_MB"] = storeMB;
  state.counters["ratio"] = storeMB > 0 ? growthMB / storeMB : 0;
}

// ---- The whole merge.

// Answers as the application does for two store files without passwords, resource folders or
// key files, and notes the end.
class WholeMergeDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  QString end;
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) override {
    end = QStringLiteral("failed: ") + (error ? error->logDescription() : QString());
  }
  void mergeCanceledforMergeManager(Engine*) override { end = QStringLiteral("cancelled"); }
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& store,
                                                                     Engine*) override {
    end = QFileInfo(store.toLocalFile()).size() > 0 ? QStringLiteral("finished")
                                                    : QStringLiteral("no result store");
    QFile::remove(store.toLocalFile());
  }
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    manager->databasePasswordAnswer(QString());
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl&, Engine* manager) override {
    manager->fileURLAnswer(QUrl());
  }
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl&, const QUrl&,
                                                               Engine*) override {}
};

// The heap in use now (every arena), in bytes.
qint64 heapInUse() { return qint64(mallinfo2().uordblks); }

// One whole merge of `b` into (a copy of) `a`; false unless it finished. With `heapPeak`, the
// most heap in use while it ran (sampled by this thread, which also serves the merge's calls).
bool mergeWholeOnce(const QString& a, const QString& b, qint64* heapPeak = nullptr) {
  WholeMergeDelegate delegate;
  auto engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(a), QUrl::fromLocalFile(b));
  engine->setSyncLogsPauseMilliseconds(0);
  engine->setLastSyncDateBetweenDatabases(txBenchDay(10));
  engine->setCurrentSyncDate(txBenchDay(30));
  engine->setMergeDelegate(&delegate);
  std::weak_ptr<KvCDatabaseMergeManager> running = engine;
  KvErrorPtr error;
  if (!engine->startMergeWithError(&error)) {
    std::fprintf(stderr, "The merge did not start: %s\n",
                 qPrintable(error ? error->description() : QString()));
    return false;
  }
  engine.reset();
  // Wakes this thread to look, without keeping a core busy beside the merge.
  QTimer look;
  look.start(heapPeak ? 5 : 1);
  while (!running.expired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (heapPeak) *heapPeak = qMax(*heapPeak, heapInUse());
  }
  if (delegate.end != QLatin1String("finished"))
    std::fprintf(stderr, "The merge ended: %s\n", qPrintable(delegate.end));
  return delegate.end == QLatin1String("finished");
}

// Every object of every kind with its values, once per store.
qint64 fetchEverything(kvp::ManagedObjectContext* context) {
  qint64 touched = 0;
  for (const kvp::EntityDescription* entity : context->managedObjectModel()->entities()) {
    if (entity->superentity()) continue;  // fetched with their root entity
    kvp::FetchRequest request;
    request.setEntity(entity);
    const kvp::AttributeDescription* attribute =
        entity->attributes().isEmpty() ? nullptr : entity->attributes().first();
    for (kvp::ManagedObject* object :
         context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      touched += attribute ? object->valueForKey(attribute->name()).isValid() : 1;
  }
  return touched;
}

void BM_WholeMerge(benchmark::State& state, bool changed) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  for (auto _ : state)
    if (!mergeWholeOnce(a, changed ? c : b)) return state.SkipWithError("merge failed");
}

void BM_WholeMerge_Fetch(benchmark::State& state, bool changed) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  const QString work = txBenchPath("work-a.kvcryptdata");
  for (auto _ : state) {
    // The merge copies A as its first step: the copy counts here too.
    QFile::remove(work);
    QFile::copy(a, work);
    TxBenchStore storeA, storeB;
    if (!storeA.open(work) || !storeB.open(changed ? c : b))
      return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(fetchEverything(storeA.context.get()) +
                             fetchEverything(storeB.context.get()));
  }
}

void BM_WholeMerge_Memory(benchmark::State& state, bool merge) {
  QString a, b, c;
  if (!prepareTx(&a, &b, &c)) return state.SkipWithError("prepare failed");
  const QString work = txBenchPath("work-a.kvcryptdata");
  double growthMB = 0, heapMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const qint64 before = txProcStatusKB("VmRSS:");
    const qint64 heapBefore = heapInUse();
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
      return state.SkipWithError("cannot reset the peak resident size");
    clear.close();
    state.ResumeTiming();
    qint64 heapPeak = heapBefore;
    if (merge) {
      if (!mergeWholeOnce(a, c, &heapPeak)) return state.SkipWithError("merge failed");
    } else {
      QFile::remove(work);
      QFile::copy(a, work);
      TxBenchStore storeA, storeB;
      if (!storeA.open(work) || !storeB.open(c)) return state.SkipWithError("open failed");
      benchmark::DoNotOptimize(fetchEverything(storeA.context.get()) +
                               fetchEverything(storeB.context.get()));
      heapPeak = heapInUse();
    }
    state.PauseTiming();
    growthMB = double(txProcStatusKB("VmHWM:") - before) / 1024.0;
    heapMB = double(heapPeak - heapBefore) / (1024.0 * 1024.0);
    state.ResumeTiming();
  }
  const double storeMB = double(qMax(QFileInfo(a).size(), QFileInfo(c).size())) / (1024.0 * 1024.0);
  state.counters["peak_growth_MB"] = growthMB;
  state.counters["heap_peak_MB"] = heapMB;
  state.counters["store_MB"] = storeMB;
  state.counters["ratio"] = storeMB > 0 ? growthMB / storeMB : 0;
}

BENCHMARK(BM_TxMerge_Unchanged)->Name("Transactions/Unchanged")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxMerge_Changed)->Name("Transactions/Changed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxMerge_Fetch)->Name("Transactions/Fetch")->Unit(benchmark::kMillisecond);
void BM_TxMerge_MemoryOfMerge(benchmark::State& state) { BM_TxMerge_Memory(state, true); }
void BM_TxMerge_MemoryOfFetch(benchmark::State& state) { BM_TxMerge_Memory(state, false); }

BENCHMARK(BM_TxMerge_MemoryOfFetch)
    ->Name("Transactions/FetchMemory")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TxMerge_MemoryOfMerge)
    ->Name("Transactions/Memory")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_WholeMerge_Unchanged(benchmark::State& state) { BM_WholeMerge(state, false); }
void BM_WholeMerge_Changed(benchmark::State& state) { BM_WholeMerge(state, true); }
void BM_WholeMerge_MemoryOfMerge(benchmark::State& state) { BM_WholeMerge_Memory(state, true); }
void BM_WholeMerge_MemoryOfFetch(benchmark::State& state) { BM_WholeMerge_Memory(state, false); }

void BM_WholeMerge_FetchUnchanged(benchmark::State& state) { BM_WholeMerge_Fetch(state, false); }
void BM_WholeMerge_FetchChanged(benchmark::State& state) { BM_WholeMerge_Fetch(state, true); }

BENCHMARK(BM_WholeMerge_Unchanged)->Name("WholeUnchanged/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMerge_FetchUnchanged)
    ->Name("WholeUnchanged/Fetch")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMerge_Changed)->Name("WholeChanged/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMerge_FetchChanged)->Name("WholeChanged/Fetch")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMerge_MemoryOfFetch)
    ->Name("WholeMemory/Fetch")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_WholeMerge_MemoryOfMerge)
    ->Name("WholeMemory/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
