// Formatting and reading amounts and dates with the shared formatters (ns per operation).
#include "BenchAmounts.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QStringList>

#include <random>
#include <vector>

namespace {

// Four benchmarks send 100,000 values per iteration through one formatter, two writing text and
// two reading it back. The inputs are built before the timed loop, so making them costs no
// measured time. The reading benchmarks get their texts from the same formatter they then measure,
// so they see the form that formatter writes. kCount both sizes the input and scales the counter,
// so a change to one without the other would falsify the time per operation.
constexpr int kCount = 100'000;

// Consecutive UTC days from 1990-01-01 that start again after 20,000: index 19,999 falls in 2044
// and index 20,000 is 1990-01-01 again, so each day occurs five times.
std::vector<QDateTime> makeDates() {
  std::vector<QDateTime> out;
  out.reserve(kCount);
  const QDateTime start(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
  for (int i = 0; i < kCount; ++i) out.push_back(start.addDays(i % 20000));
  return out;
}

void BM_FormatAmountsUS(benchmark::State& state) {
  const auto amounts = kvbench::makeAmounts(kCount);
  const auto formatter = KvCNumberFormatter::standard_US_Formatter();
  for (auto _ : state) {
    for (const auto& a : amounts) benchmark::DoNotOptimize(formatter->stringFromNumber(a));
  }
  // The rate flag divides the count by the elapsed seconds and the invert flag turns that over.
  // Ten iterations in 0.2 s give 1,000,000 / 0.2 = 5,000,000 per second, hence 0.0000002 s, shown
  // as 200n.
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatAmountsUS)->Unit(benchmark::kMillisecond);

void BM_ParseAmountsUS(benchmark::State& state) {
  const auto formatter = KvCNumberFormatter::standard_US_Formatter();
  QStringList texts;
  for (const auto& a : kvbench::makeAmounts(kCount)) texts << formatter->stringFromNumber(a);
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(formatter->numberFromString(t));
  }
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseAmountsUS)->Unit(benchmark::kMillisecond);

void BM_FormatDatesHBCI(benchmark::State& state) {
  const auto dates = makeDates();
  const KvCDateFormatter* formatter = KvCDateFormatter::standardHBCIDateFormatter();
  for (auto _ : state) {
    for (const auto& d : dates) benchmark::DoNotOptimize(formatter->stringFromDate(d));
  }
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatDatesHBCI)->Unit(benchmark::kMillisecond);

void BM_ParseDatesHBCI(benchmark::State& state) {
  const KvCDateFormatter* formatter = KvCDateFormatter::standardHBCIDateFormatter();
  QStringList texts;
  for (const auto& d : makeDates()) texts << formatter->stringFromDate(d);
  for (auto _ : state) {
    // The date comes back through the pointer, so each text gets a new, invalid QDateTime and no
    // earlier result carries over.
    for (const auto& t : texts) {
      QDateTime date;
      benchmark::DoNotOptimize(
          formatter->getObjectValueForStringRangeError(&date, t, nullptr, nullptr));
    }
  }
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseDatesHBCI)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
