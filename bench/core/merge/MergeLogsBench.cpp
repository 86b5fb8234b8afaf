// The delete-log work of a merge: pruning 20,000 old logs, and copying 10,000 logs of B into A,
// each beside fetching the same logs once in the same run ("<case>/Fetch").

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStore.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <memory>

namespace {

// Times pruning and copying delete logs against a plain fetch of the same logs. The prepared
// stores are built once per process in a temporary folder, and every iteration opens fresh copies
// of them while the timer is paused, because pruning and copying change the store they work on.
// The two benchmarks of a case use the same prepared store, so either can run first or alone. This
// fixed time stands in for the present, which keeps the logs' ages the same in every run.
const QDateTime benchNow = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());

// Created at the first call and removed with all stores in it when the process ends.
QTemporaryDir& benchFolder() {
  static QTemporaryDir dir;
  return dir;
}

QString storePath(const QString& name) { return QDir(benchFolder().path()).filePath(name); }

// A context over a store file of its own (no password).
struct BenchStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  bool open(const QString& path) {
    // Loaded at the first open and shared by all later stores. A failed load is kept as well, so
    // every later open then returns false.
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    // Stores are opened many times in one process, so the type is registered only if it is not yet
    // known. This must come before the store is added below.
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

// A store with `count` delete logs older than the pruning age, of the quota kinds and others.
bool makeLogStore(const QString& path, int count, const QString& prefix) {
  // The benchmark library may call a benchmark function several times to settle the iteration
  // count; an existing file spares the rebuild. Count and prefix are not compared with it, so one
  // path must always stand for the same contents.
  if (QFile::exists(path)) return true;
  BenchStore store;
  if (!store.open(path)) return false;
  static const QStringList kinds = {"Entry", "SplitEntry", "Category", "Contact", "BudgetList"};
  for (int i = 0; i < count; ++i) {
    kvp::ManagedObject* log = store.context->insertNewObjectForEntityForName("SyncDeleteLog");
    // The prefix keeps the stores' ids apart: "a-0" in A never equals "b-0" in B.
    log->setPrimitiveValueForKey(QStringLiteral("%1-%2").arg(prefix).arg(i),
                                 "id_of_deleted_object");
    log->setPrimitiveValueForKey(QStringLiteral("log-%1-%2").arg(prefix).arg(i), "sync_unique_id");
    // The kinds take turns: 20,000 logs give 4,000 of each of the five.
    log->setPrimitiveValueForKey(kinds[i % kinds.size()], "object_kind");
    // Each log is one second older than the one before, so no two dates are equal; log 19,999 lies
    // about 5.6 hours before log 0.
    log->setPrimitiveValueForKey(benchNow.addDays(-500).addSecs(-i), "date_of_deletion");
  }
  return store.context->save();
}

// A fresh copy of a prepared store, opened.
bool openCopy(const QString& source, const QString& copy, BenchStore* store) {
  // QFile::copy does not overwrite, so the copy of the previous iteration has to go first.
  QFile::remove(copy);
  return QFile::copy(source, copy) && store->open(copy);
}

// Reads one value of each log, so that the objects are used and not just listed. The sum is the
// text length of the kinds: 40 for each round of five, 160,000 for 20,000 logs. A failed fetch
// counts as an empty list and gives 0.
qint64 fetchAllLogs(kvp::ManagedObjectContext* context) {
  kvp::FetchRequest request;
  request.setEntityName("SyncDeleteLog");
  const auto logs = context->executeFetchRequest(request);
  qint64 touched = 0;
  for (const kvp::ManagedObject* log : logs.value_or(QList<kvp::ManagedObject*>()))
    touched += log->stringValue("object_kind").size();
  return touched;
}

void BM_Prune20000Logs_Ours(benchmark::State& state) {
  const QString source = storePath("prune.kvcryptdata");
  if (!makeLogStore(source, 20000, "p")) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    BenchStore store;
    if (!openCopy(source, storePath("prune-copy.kvcryptdata"), &store))
      return state.SkipWithError("open failed");
    state.ResumeTiming();
    KvErrorPtr error;
    // The save belongs to the timed work, so writing the deletions counts too.
    if (!KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
            &error, store.context.get(), benchNow) ||
        !store.context->save())
      return state.SkipWithError("pruning failed");
    state.PauseTiming();
    // Closes the store while the timer is paused; the destructor at the end of the iteration then
    // finds it already empty.
    store = BenchStore();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Prune20000Logs_Ours)->Name("Prune20000Logs/Ours")->Unit(benchmark::kMillisecond);

void BM_Prune20000Logs_Fetch(benchmark::State& state) {
  const QString source = storePath("prune.kvcryptdata");
  if (!makeLogStore(source, 20000, "p")) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    BenchStore store;
    if (!openCopy(source, storePath("prune-copy.kvcryptdata"), &store))
      return state.SkipWithError("open failed");
    state.ResumeTiming();
    // Keeps the compiler from dropping the fetch, whose result nothing else uses.
    benchmark::DoNotOptimize(fetchAllLogs(store.context.get()));
    state.PauseTiming();
    store = BenchStore();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Prune20000Logs_Fetch)->Name("Prune20000Logs/Fetch")->Unit(benchmark::kMillisecond);

void BM_Copy10000Logs_Ours(benchmark::State& state) {
  const QString sourceA = storePath("a.kvcryptdata");
  const QString sourceB = storePath("b.kvcryptdata");
  // A holds 100 logs and B 10,000, so nearly all the work comes from B's logs.
  if (!makeLogStore(sourceA, 100, "a") || !makeLogStore(sourceB, 10000, "b"))
    return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    BenchStore a, b;
    if (!openCopy(sourceA, storePath("a-copy.kvcryptdata"), &a) ||
        !openCopy(sourceB, storePath("b-copy.kvcryptdata"), &b))
      return state.SkipWithError("open failed");
    state.ResumeTiming();
    KvErrorPtr error;
    // The source context comes first and the target second. Unlike in the pruning benchmark, no
    // save follows here.
    if (!KvCDatabaseMergeManager::copyDeleteLogsOfMocBIntoMocAWithError(b.context.get(),
                                                                        a.context.get(), &error))
      return state.SkipWithError("copy failed");
    state.PauseTiming();
    a = BenchStore();
    b = BenchStore();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Copy10000Logs_Ours)->Name("Copy10000Logs/Ours")->Unit(benchmark::kMillisecond);

// Fetches B's logs alone; the 100 of A are left out of the comparison.
void BM_Copy10000Logs_Fetch(benchmark::State& state) {
  const QString sourceB = storePath("b.kvcryptdata");
  if (!makeLogStore(sourceB, 10000, "b")) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    BenchStore b;
    if (!openCopy(sourceB, storePath("b-copy.kvcryptdata"), &b))
      return state.SkipWithError("open failed");
    state.ResumeTiming();
    benchmark::DoNotOptimize(fetchAllLogs(b.context.get()));
    state.PauseTiming();
    b = BenchStore();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Copy10000Logs_Fetch)->Name("Copy10000Logs/Fetch")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Never touch the user's own settings: a private home for the run.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  return kvbench::runWithRatios(argc, argv, "Fetch");
}
