// Registering, walking and unregistering the controllers of a manager, against a plain vector
// with a hash set beside it (what any linear registry costs).
#include "BenchRatioReporter.h"
#include "KvCControllerRegistry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Controller {
  int calls = 0;
};

// Every controller registers, the registry is walked once, then every one unregisters in the
// order they came, as the sidebar's rows do when a database opens and closes.
void BM_RegisterWalkUnregister(benchmark::State& state) {
  std::vector<Controller> controllers(size_t(state.range(0)));
  for (auto _ : state) {
    KvCControllerRegistry<Controller> registry;
    for (Controller& c : controllers) registry.add(&c);
    registry.forEach([](Controller* c) { ++c->calls; });
    for (Controller& c : controllers) registry.remove(&c);
    benchmark::DoNotOptimize(registry.size());
  }
}

void BM_VectorAndSet(benchmark::State& state) {
  std::vector<Controller> controllers(size_t(state.range(0)));
  for (auto _ : state) {
    std::vector<Controller*> order;
    std::unordered_set<Controller*> registered;
    for (Controller& c : controllers) {
      if (registered.insert(&c).second) order.push_back(&c);
    }
    for (Controller* c : std::vector<Controller*>(order)) ++c->calls;
    for (Controller& c : controllers) registered.erase(&c);
    order.clear();
    benchmark::DoNotOptimize(registered.size());
  }
}

// A walk in which every controller unregisters itself, as a closing window's controllers do.
void BM_WalkRemovingEach(benchmark::State& state) {
  std::vector<Controller> controllers(size_t(state.range(0)));
  for (auto _ : state) {
    KvCControllerRegistry<Controller> registry;
    for (Controller& c : controllers) registry.add(&c);
    registry.forEach([&registry](Controller* c) { registry.remove(c); });
    benchmark::DoNotOptimize(registry.size());
  }
}

void BM_VectorAndSetRemovingEach(benchmark::State& state) {
  std::vector<Controller> controllers(size_t(state.range(0)));
  for (auto _ : state) {
    std::vector<Controller*> order;
    std::unordered_set<Controller*> registered;
    for (Controller& c : controllers) {
      if (registered.insert(&c).second) order.push_back(&c);
    }
    for (Controller* c : std::vector<Controller*>(order)) {
      if (registered.count(c)) registered.erase(c);
    }
    benchmark::DoNotOptimize(registered.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const int count : {1'000, 20'000}) {
    const std::string size = std::to_string(count);
    benchmark::RegisterBenchmark(("RegisterWalkUnregister" + size + "/Ours").c_str(),
                                 BM_RegisterWalkUnregister)
        ->Arg(count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RegisterWalkUnregister" + size + "/Baseline").c_str(),
                                 BM_VectorAndSet)
        ->Arg(count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("WalkRemovingEach" + size + "/Ours").c_str(), BM_WalkRemovingEach)
        ->Arg(count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("WalkRemovingEach" + size + "/Baseline").c_str(),
                                 BM_VectorAndSetRemovingEach)
        ->Arg(count)
        ->Unit(benchmark::kMicrosecond);
  }
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
