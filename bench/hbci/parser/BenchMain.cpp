// Entry point of the parameter-data benchmarks: the usual table, then for every pair "<case>/Ours" and
// "<case>/Base" how many times slower our implementation is in this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the registered benchmarks and prints a time ratio for each case that has both sides.
// ReportRuns passes results on to the console table and files their times by case and side;
// Finalize, called after the last run, pairs them up.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      const std::string name = run.benchmark_name();
      const auto slash = name.rfind('/');
      if (slash != std::string::npos) {
        // "DialogInit/Ours" is split at its last slash into case "DialogInit" and side "Ours", so
        // a further name suffix would hide the pair. Times are in each benchmark's own unit, so
        // both sides must use the same one; with repetitions the last run counts.
        times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [caseName, sides] : times_) {
      const auto ours = sides.find("Ours");
      const auto theirs = sides.find("Base");
      if (ours != sides.end() && theirs != sides.end() && theirs->second > 0) {
        std::printf("%-24s ours / base = %.2f\n", caseName.c_str(), ours->second / theirs->second);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
