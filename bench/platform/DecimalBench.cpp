// Summing amounts: kvp::Decimal against 64-bit integer cents, in the same run.
#include "Decimal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Adds up the same million random amounts as kvp::Decimal and as 64-bit cents and reports what an
// addition costs in each form. amounts() builds both lists once, and each benchmark calls it
// before its loop so that the building is not timed. The last benchmark times the sums one after
// the other in each pass, derives the ratios and then checks that both forms give the same total.
constexpr int kAmounts = 1'000'000;

// Entry i of both lists is the same amount, which the comparison of the sums relies on.
struct Amounts {
  std::vector<kvp::Decimal> decimals;
  std::vector<std::int64_t> cents;
  Amounts() {
    std::mt19937_64 random(42);
    // At most 500,000 cents each, so a million of them stay within 5 * 10^11, far below the 64-bit
    // limit.
    std::uniform_int_distribution<std::int64_t> distribution(-500'000, 500'000);
    decimals.reserve(kAmounts);
    cents.reserve(kAmounts);
    for (int i = 0; i < kAmounts; ++i) {
      const std::int64_t c = distribution(random);
      cents.push_back(c);
      // Takes magnitude, exponent and sign apart: -12345 cents become 12345, -2 and true, which is
      // -123.45.
      decimals.emplace_back(static_cast<unsigned long long>(c < 0 ? -c : c), -2, c < 0);
    }
  }
};

const Amounts& amounts() {
  static const Amounts a;
  return a;
}

kvp::Decimal sumDecimals() {
  kvp::Decimal sum;
  for (const auto& d : amounts().decimals) sum += d;
  return sum;
}

std::int64_t sumCents() {
  std::int64_t sum = 0;
  for (const auto c : amounts().cents) sum += c;
  return sum;
}

// The same loop kept scalar, as a sum with a check per amount would be.
#if defined(__clang__)
std::int64_t sumCentsScalar() {
  std::int64_t sum = 0;
#pragma clang loop vectorize(disable) interleave(disable)
  for (const auto c : amounts().cents) sum += c;
  return sum;
}
#else
// The attribute covers this function alone, so sumCents may still be vectorised.
__attribute__((optimize("no-tree-vectorize"))) std::int64_t sumCentsScalar() {
  std::int64_t sum = 0;
  for (const auto c : amounts().cents) sum += c;
  return sum;
}
#endif

void BM_SumDecimal(benchmark::State& state) {
  amounts();
  for (auto _ : state) benchmark::DoNotOptimize(sumDecimals());
  state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_SumDecimal)->Unit(benchmark::kMillisecond);

void BM_SumIntegerCents(benchmark::State& state) {
  amounts();
  for (auto _ : state) benchmark::DoNotOptimize(sumCents());
  state.SetItemsProcessed(state.iterations() * kAmounts);
}
BENCHMARK(BM_SumIntegerCents)->Unit(benchmark::kMillisecond);

// Both sums in one run, with the ratio as a counter (goal: Decimal within 4x of integer cents).
void BM_SumDecimalToCentsRatio(benchmark::State& state) {
  amounts();
  double decimalSeconds = 0;
  double centsSeconds = 0;
  double scalarSeconds = 0;
  for (auto _ : state) {
    // Neighbouring sums share a time stamp, and DoNotOptimize keeps the compiler from dropping a
    // sum whose result is unused.
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sumDecimals());
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sumCents());
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sumCentsScalar());
    const auto t3 = std::chrono::steady_clock::now();
    decimalSeconds += std::chrono::duration<double>(t1 - t0).count();
    centsSeconds += std::chrono::duration<double>(t2 - t1).count();
    scalarSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  // The number of additions per method: 0.002 s for one pass of a million is 2 ns each.
  const double n = static_cast<double>(state.iterations()) * kAmounts;
  state.counters["decimal_ns_per_add"] = decimalSeconds * 1e9 / n;
  state.counters["cents_ns_per_add"] = centsSeconds * 1e9 / n;
  state.counters["cents_scalar_ns_per_add"] = scalarSeconds * 1e9 / n;
  state.counters["ratio"] = centsSeconds > 0 ? decimalSeconds / centsSeconds : 0;
  state.counters["ratio_to_scalar"] = scalarSeconds > 0 ? decimalSeconds / scalarSeconds : 0;
  // Outside the timed loop. The integer total is exact, so a total of 12345 cents must equal a
  // Decimal of 123.45.
  if (sumDecimals() !=
      kvp::Decimal(static_cast<long long>(sumCents())).multiplyingByPowerOf10(-2)) {
    state.SkipWithError("the sums differ");
  }
}
BENCHMARK(BM_SumDecimalToCentsRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
