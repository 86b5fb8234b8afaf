// Checking 1,000,000 account numbers spread over every check-digit method; the counter
// "per_check" is the time of one check (seconds, shown with an SI prefix: "120n" = 120 ns).
#include "KvIBANAccountNumberChecker.h"

#include <benchmark/benchmark.h>

#include <QtCore/QString>

#include <random>
#include <vector>

namespace {

// Each iteration checks the same million random account numbers, handing the methods out in turn.
// Both lists are function-local statics, filled on first use, and the benchmark fetches them
// before its timed loop, so building them is not measured. The accepted numbers are counted only
// to keep the calls from being optimised away.
constexpr int kChecks = 1000000;

// Turns the codes into the method numbers the checker takes. The last entry is added by its
// constant instead of a code, which makes 57 entries.
const std::vector<int>& methods() {
  static const std::vector<int> list = [] {
    std::vector<int> l;
    for (const char* code :
         {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "13", "14",
          "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "27", "28", "29", "32",
          "33", "34", "38", "41", "44", "51", "60", "61", "63", "65", "68", "75", "76", "88",
          "93", "95", "96", "99", "A2", "A3", "A4", "B0", "B3", "B8", "C5", "C7", "C8", "D9"})
      l.push_back(KvIBANAccountNumberChecker::methodNumberForCode(QString::fromLatin1(code)));
    l.push_back(KvIBANAccountNumberChecker::kMethod63DeutscheBank);
    return l;
  }();
  return list;
}

// Account numbers of 1 to 10 digits, as users type them.
const std::vector<QString>& accountNumbers() {
  static const std::vector<QString> numbers = [] {
    // The fixed seed gives the same numbers in each run, so timings can be compared.
    std::mt19937 rng(42);
    std::vector<QString> n;
    n.reserve(kChecks);
    for (int i = 0; i < kChecks; ++i) {
      const int length = 1 + int(rng() % 10);
      QString s(length, QLatin1Char('0'));
      for (int k = 0; k < length; ++k) s[k] = QLatin1Char(char('0' + rng() % 10));
      n.push_back(s);
    }
    return n;
  }();
  return numbers;
}

void BM_CheckAccountNumbersAcrossAllMethods(benchmark::State& state) {
  const std::vector<QString>& numbers = accountNumbers();
  const std::vector<int>& list = methods();
  for (auto _ : state) {
    int valid = 0;
    for (int i = 0; i < kChecks; ++i) {
      int returnValue = 0;
      // Number i meets method i % 57, so numbers 0 and 57 both go to the first one. A null string
      // means the number was rejected.
      const QString accepted =
          KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
              numbers[std::size_t(i)], list[std::size_t(i) % list.size()], &returnValue);
      valid += accepted.isNull() ? 0 : 1;
    }
    benchmark::DoNotOptimize(valid);
  }
  state.counters["per_check"] =
      benchmark::Counter(double(state.iterations()) * kChecks,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckAccountNumbersAcrossAllMethods)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
