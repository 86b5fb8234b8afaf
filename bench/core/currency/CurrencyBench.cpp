// Amount texts and currency look-ups against their bare building blocks (ns per operation).
#include "BenchAmounts.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCNumberFormatter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <random>
#include <vector>

namespace {

// Every benchmark must do exactly this many operations per iteration, because perOperation
// multiplies by it.
constexpr int kCount = 10'000;

// The codes amounts are stored with, as callers pass them.
QStringList makeCodes() {
  const QStringList pool{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("CHF"),
                         QStringLiteral("GBP"), QStringLiteral("JPY"), QStringLiteral("SEK")};
  QStringList codes;
  // Takes the six codes in turn, so neighbouring look-ups never ask for the same code.
  for (int i = 0; i < kCount; ++i) codes << pool.at(i % pool.size());
  return codes;
}

// Call after the loop. The rate is operations per second and the inversion makes it seconds per
// operation: 1,000,000 operations in 0.5 s give 0.0000005, printed as 500n.
void perOperation(benchmark::State& state) {
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareStandardFormatter(benchmark::State& state) {
  const auto amounts = kvbench::makeAmounts(kCount);
  const KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  for (auto _ : state)
    for (const auto& a : amounts) benchmark::DoNotOptimize(formatter->stringFromNumber(a));
  perOperation(state);
}
BENCHMARK(BM_BareStandardFormatter)->Unit(benchmark::kMillisecond);

// Formats the same amounts as the bare formatter, so the difference is the cost of going through
// the manager with a code.
void BM_StandardAmountString(benchmark::State& state) {
  const auto amounts = kvbench::makeAmounts(kCount);
  const QStringList codes = makeCodes();
  const KvCCurrencyManager& manager = KvCCurrencyManager::sharedManager();
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(
          manager.standardAmountStringWithAndCurrencyCode(amounts[i], codes[i]));
  perOperation(state);
}
BENCHMARK(BM_StandardAmountString)->Unit(benchmark::kMillisecond);

void BM_BareHashLookUp(benchmark::State& state) {
  // Built once, by whichever thread comes first while the others wait. Afterwards it is only read,
  // so the threads can share it without a lock.
  static const QHash<QString, std::shared_ptr<KvCCurrency>> hash = [] {
    QHash<QString, std::shared_ptr<KvCCurrency>> h;
    for (const auto& c : KvCCurrencyManager::sharedManager().allCurrencies())
      h.insert(c->iso_code(), c);
    return h;
  }();
  const QStringList codes = makeCodes();
  // value() copies the shared pointer, so the baseline includes raising and lowering its reference
  // count, which the four threads compete for.
  for (auto _ : state)
    for (const QString& code : codes) benchmark::DoNotOptimize(hash.value(code));
  perOperation(state);
}
// Measured by wall time, so that waiting between threads shows up; CPU time would hide it.
BENCHMARK(BM_BareHashLookUp)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();

void BM_CurrencyForIsoCode(benchmark::State& state) {
  const KvCCurrencyManager& manager = KvCCurrencyManager::sharedManager();
  const QStringList codes = makeCodes();
  for (auto _ : state)
    for (const QString& code : codes) benchmark::DoNotOptimize(manager.currencyForIsoCode(code));
  perOperation(state);
}
BENCHMARK(BM_CurrencyForIsoCode)
    ->Unit(benchmark::kMicrosecond)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
