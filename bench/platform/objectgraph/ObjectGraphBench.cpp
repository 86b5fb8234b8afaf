// Costs of the object graph over an in-memory store: inserting and saving many objects, and
// fetching a slice of them with a two-clause predicate and a sort. Reported per object.

#include "Decimal.h"
#include "FetchRequest.h"
#include "InMemoryStore.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QUuid>
#include <benchmark/benchmark.h>

using namespace kvp;

namespace {

// Measures inserting 100,000 linked objects, with and without a save, and fetching the tenth of
// them that lies in one folder. newGraph sets up a coordinator, a store under a new address and a
// context; fill then creates ten folders and spreads the notes over them. The fetch benchmark
// saves first and reads through a second context on the same coordinator. Each benchmark finishes
// by dropping its contexts and then resetting the in-memory stores, in that order.
constexpr int objectCount = 100000;
constexpr int folderCount = 10;

std::shared_ptr<const ManagedObjectModel> benchModel() {
  // Loaded on the first call and shared by the graphs that follow.
  static const std::shared_ptr<const ManagedObjectModel> model =
      ManagedObjectModel::fromFile(QStringLiteral(KV_OBJECTGRAPH_TEST_MODEL));
  return model;
}

// The folder pointers come from the context and are meant for use while it lives. Members are
// destroyed in reverse order, so the context goes before this hold on the coordinator.
struct Graph {
  std::shared_ptr<PersistentStoreCoordinator> coordinator;
  std::unique_ptr<ManagedObjectContext> context;
  QList<ManagedObject*> folders;
};

Graph newGraph() {
  // The store type has to be registered before addPersistentStore below asks for it by name.
  kvtest::InMemoryStore::registerType();
  Graph g;
  g.coordinator = std::make_shared<PersistentStoreCoordinator>(benchModel());
  // A new UUID in the address gives each graph a store of its own, not one filled by an earlier
  // pass.
  const QUrl url(
      QStringLiteral("memory:/bench-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  g.coordinator->addPersistentStore(kvtest::InMemoryStore::StoreType, {}, url, {});
  g.context = std::make_unique<ManagedObjectContext>();
  g.context->setPersistentStoreCoordinator(g.coordinator);
  return g;
}

const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

void fill(Graph& g) {
  for (int f = 0; f < folderCount; ++f) {
    ManagedObject* folder = g.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    // The value comes first and the key second, here and in the calls below.
    folder->setValueForKey(QStringLiteral("folder %1").arg(f), QStringLiteral("name"));
    g.folders.append(folder);
  }
  for (int i = 0; i < objectCount; ++i) {
    ManagedObject* note = g.context->insertNewObjectForEntityForName(QStringLiteral("Note"));
    note->setValueForKey(QStringLiteral("note %1").arg(i), QStringLiteral("name"));
    // Amounts repeat from 0 to 999: note 1234 gets 234.
    note->setValueForKey(QVariant::fromValue(Decimal(i % 1000)), QStringLiteral("amount"));
    // One note every ten minutes. The last, number 99,999, lies 59,999,400 s or about 694 days
    // after the start, in November 2027.
    note->setValueForKey(start.addSecs(qint64(i) * 600), QStringLiteral("date"));
    // Notes go round the folders in turn: folder 3 gets notes 3, 13, 23 and so on, 10,000 in
    // total.
    note->setRelatedObject(QStringLiteral("folder"), g.folders[i % folderCount]);
  }
}

void BM_InsertAndSave100000(benchmark::State& state) {
  for (auto _ : state) {
    // The clock stands still while the coordinator, store and context are set up, so the pass is
    // charged for the inserts and the save.
    state.PauseTiming();
    Graph g = newGraph();
    state.ResumeTiming();
    fill(g);
    const bool saved = g.context->save();
    benchmark::DoNotOptimize(saved);
    state.PauseTiming();
    if (!saved) state.SkipWithError("save failed");
    // The context goes first, so that it does not outlive the contents of its store.
    g.context.reset();
    kvtest::InMemoryStore::resetAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * objectCount);
  // These flags turn the count into time per object: 2 s per pass is 50,000 objects a second,
  // inverted 20 microseconds each.
  state.counters["per_object"] =
      benchmark::Counter(double(objectCount), benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}
// A fixed three passes, in place of the library's own choice of a count.
BENCHMARK(BM_InsertAndSave100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The graph's own share: the same inserts without the save.
void BM_Insert100000WithoutSave(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Graph g = newGraph();
    state.ResumeTiming();
    fill(g);
    state.PauseTiming();
    g.context.reset();
    kvtest::InMemoryStore::resetAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * objectCount);
  state.counters["per_object"] =
      benchmark::Counter(double(objectCount), benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Insert100000WithoutSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fetch10000WithPredicateAndSort(benchmark::State& state) {
  Graph g = newGraph();
  fill(g);
  // The second context reads through the coordinator, so it sees the notes only once they have
  // been saved.
  if (!g.context->save()) {
    state.SkipWithError("save failed");
    return;
  }
  // A fresh context, as after opening: every fetched object starts as a fault.
  auto reader = std::make_unique<ManagedObjectContext>();
  reader->setPersistentStoreCoordinator(g.coordinator);
  FetchRequest folderRequest;
  folderRequest.setEntityName(QStringLiteral("Folder"));
  folderRequest.setPredicate(Predicate::format("name == %@", "folder 3"));
  // Fetched through the reader, not taken from g.folders, because those objects belong to the
  // other context. first() needs a hit, which fill provides.
  ManagedObject* folder = reader->executeFetchRequest(folderRequest)->first();

  FetchRequest request;
  request.setEntityName(QStringLiteral("Note"));
  // The date limit is January 2031, later than the last note, so it excludes nothing; the folder
  // clause alone decides the result.
  request.setPredicate(
      Predicate::format("(folder == %@) AND (date < %@)", folder, start.addYears(5)));
  request.setSortDescriptors({SortDescriptor(QStringLiteral("date"), false)});
  qsizetype found = 0;
  for (auto _ : state) {
    auto objects = reader->executeFetchRequest(request);
    found = objects ? objects->size() : 0;
    // Touch each result as a list would.
    for (ManagedObject* o : *objects)
      benchmark::DoNotOptimize(o->valueForKey(QStringLiteral("amount")));
  }
  // 100,000 / 10 = 10,000 notes are expected; a wrong slice must not pass as a valid time.
  if (found != objectCount / folderCount) state.SkipWithError("unexpected result size");
  state.SetItemsProcessed(state.iterations() * found);
  state.counters["per_object"] = benchmark::Counter(
      double(found), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Both contexts are dropped before the stores they read from are reset.
  reader.reset();
  g.context.reset();
  kvtest::InMemoryStore::resetAll();
}
BENCHMARK(BM_Fetch10000WithPredicateAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Created before the benchmarks run and alive until after they have finished.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
