// Entry point of the crypto benchmarks. Besides the usual table it prints, for every pair of
// benchmarks named "<case>/Ours" and "<case>/OpenSSL", how many times slower (or faster) our
// implementation is than OpenSSL's in this run.
#include <benchmark/benchmark.h>
#include <openssl/provider.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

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
      if (slash == std::string::npos) {
        continue;
      }
      m_times[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [caseName, sides] : m_times) {
      const auto ours = sides.find("Ours");
      const auto theirs = sides.find("OpenSSL");
      if (ours == sides.end() || theirs == sides.end() || theirs->second <= 0) {
        continue;
      }
      std::printf("%-40s ours / OpenSSL = %.2f\n", caseName.c_str(),
                  ours->second / theirs->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  // OpenSSL 3 keeps RIPEMD-160 and single DES in the legacy provider; loading it explicitly
  // also keeps the default provider available.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (defaults != nullptr) {
    OSSL_PROVIDER_unload(defaults);
  }
  if (legacy != nullptr) {
    OSSL_PROVIDER_unload(legacy);
  }
  return 0;
}
