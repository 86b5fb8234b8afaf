#pragma once

#include "BenchHome.h"
#include "BenchRatioReporter.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QTime>

#include <algorithm>
#include <functional>
#include <vector>

#include "KvHelper.h"

namespace kvbench {

// The fastest of the repetitions: on a shared machine it is the figure least touched by others.
inline double minimumOf(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// A whole import as one benchmark run: a single iteration per repetition, wall time in
// milliseconds, and the minimum beside the usual aggregates. For BENCHMARK_CAPTURE(…)->Apply.
inline void wholeImport(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->ComputeStatistics("min", minimumOf);
}

// The main of an import benchmark: a private home, the core application and a fixed "today"
// (the generated files' dates keep their place relative to it); `install` puts in what the
// imports need; then the pairs, each "Ours" against its "Base".
inline int runImportBenchmarks(int argc, char** argv, const std::function<void()>& install = {}) {
  PrivateHome home;
  QCoreApplication app(argc, argv);
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC); });
  if (install) install();
  return runWithRatios(argc, argv, "Base");
}

}  // namespace kvbench
