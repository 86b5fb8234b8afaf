#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvbench {

// The usual console table, then for every pair of benchmarks named "<case>/Ours" and
// "<case>/<baseline>" how many times slower (or faster) our implementation is in this run; with
// a "min" statistic (see BenchImportRun.h) the ratio of the minima as well.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::string baseline)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
        baseline_(std::move(baseline)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the case; else the single run does.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.error_occurred) continue;
      // The registered name alone: options such as UseRealTime add "/real_time" to the full one.
      const std::string& name = run.run_name.function_name;
      const auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      if (minimum) {
        minima_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
        continue;
      }
      if (run.run_type != Run::RT_Iteration && !median) continue;
      auto& time = times_[name.substr(0, slash)][name.substr(slash + 1)];
      if (median || !medians_.count(name)) time = run.GetAdjustedRealTime();
      if (median) medians_.insert(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [caseName, sides] : times_) {
      const auto ours = sides.find("Ours");
      const auto theirs = sides.find(baseline_);
      if (ours == sides.end() || theirs == sides.end() || theirs->second <= 0) continue;
      std::printf("%-40s ours / %s = %.2f", caseName.c_str(), baseline_.c_str(),
                  ours->second / theirs->second);
      const auto minima = minima_.find(caseName);
      if (minima != minima_.end()) {
        const auto fastest = minima->second.find("Ours");
        const auto theirFastest = minima->second.find(baseline_);
        if (fastest != minima->second.end() && theirFastest != minima->second.end() &&
            theirFastest->second > 0)
          std::printf(" (medians); minima %.2f", fastest->second / theirFastest->second);
      }
      std::printf("\n");
    }
  }

 private:
  std::string baseline_;
  std::map<std::string, std::map<std::string, double>> times_;
  std::map<std::string, std::map<std::string, double>> minima_;
  std::set<std::string> medians_;
};

// Runs the benchmarks the command line selects with a RatioReporter; the exit code for main.
inline int runWithRatios(int argc, char** argv, const std::string& baseline) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(baseline);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvbench
