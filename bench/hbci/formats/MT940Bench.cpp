// MT940 statement parsing: our parser in MB/s on a seeded 50,000-transaction statement answer
// (CR LF and "@@" forms), and, in the same run, aqbanking's importer and our parse each as a
// child process with wall time and peak memory (wait4). Run from the source root, optimised.
#include "KvMT940Balance.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Passed to the generator and also the count our parser must return for its child run to pass.
constexpr int kTransactions = 50000;

QString gFolder;
// The registered benchmarks keep pointers to these two arrays, so they must stay alive and
// unchanged until the run is over.
QByteArray gCrLf;
QByteArray gAtAt;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both forms are generated with the same count and seed. KV_MT940_SCRIPT must be defined by the
// build as a string literal, as QStringLiteral requires.
bool generate(const QString& path, bool atAt) {
  QStringList arguments{QStringLiteral(KV_MT940_SCRIPT),  path,
                        QStringLiteral("--transactions"), QString::number(kTransactions),
                        QStringLiteral("--seed"),         QStringLiteral("50000")};
  if (atAt) arguments << QStringLiteral("--atat");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), arguments);
  return python.waitForFinished(300000) && python.exitCode() == 0;
}

// Parse and day counting, as the job queue does with a statement answer.
qsizetype parseAndCount(const QByteArray& data) {
  KvMT940Parser parser;
  std::optional<KvMT940Parser::BalanceList> balances;
  const auto transactions =
      parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true, &balances);
  KvMT940Parser::BalanceList counted = balances.value_or(KvMT940Parser::BalanceList());
  // If the parse failed, this gets a null pointer for the transactions, and an empty list if there
  // were no balances.
  KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(
      transactions ? &*transactions : nullptr, &counted);
  // A failed parse counts as 0 and so can never pass for the expected 50,000.
  return transactions ? transactions->size() : 0;
}

void BM_MT940Parse(benchmark::State& state, const QByteArray* data) {
  for (auto _ : state) benchmark::DoNotOptimize(parseAndCount(*data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data->size());
}

// The defaults describe a failed run, which inChild returns as it stands if fork or wait4 fails.
struct ChildRun {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs `work` in a forked child and measures it from the parent.
template <typename Work>
ChildRun inChild(Work work) {
  // Started before the fork, so the time covers process creation, program start and reading the
  // file.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // _exit skips exit handlers and the flushing of stdio buffers, which the child inherited from
  // the parent and would otherwise write a second time.
  if (pid == 0) _exit(work() ? 0 : 1);
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 reaps exactly this child and reports its own resource use, so the runs do not mix. Linux
  // gives ru_maxrss in KiB.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  // A child killed by a signal has no exit code, so WIFEXITED has to be tested first.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void compareWithAqbanking(const QString& file) {
  const QByteArray config = (gFolder + QStringLiteral("/aqconfig")).toLocal8Bit();
  const QByteArray context = (gFolder + QStringLiteral("/aqcontext")).toLocal8Bit();
  const QByteArray path = file.toLocal8Bit();
  const ChildRun theirs = inChild([&] {
    const int null = ::open("/dev/null", O_WRONLY);
    // Discards the output of the other program, so that it does not mix with the table printed
    // below.
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // On success execlp replaces the child and never returns; only a failure, such as a program
    // that is not installed, reaches the return false. The cast is needed because a variadic call
    // must end with a null of pointer type.
    execlp("aqbanking-cli", "aqbanking-cli", "-D", config.constData(), "import", "-c",
           context.constData(), "--importer=swift", "--profile=SWIFT-MT940", "-f", path.constData(),
           static_cast<char*>(nullptr));
    return false;
  });
  // The child reads the file itself, so file access counts for our side too.
  const ChildRun ours = inChild([&] { return parseAndCount(readFile(file)) == kTransactions; });
  // Shows how much memory a forked child has before doing any work, as a floor for reading the
  // figures.
  const ChildRun idle = inChild([] { return true; });
  std::printf("\nMT940 import of %d transactions (%.1f MB), one child process each:\n",
              kTransactions, QFile(file).size() / 1e6);
  std::printf("  aqbanking-cli import: %s %8.3f s  peak RSS %8.1f MB\n",
              theirs.ok ? "ok  " : "FAIL", theirs.seconds, theirs.peakKiB / 1024.0);
  std::printf("  KvMT940Parser:        %s %8.3f s  peak RSS %8.1f MB\n", ours.ok ? "ok  " : "FAIL",
              ours.seconds, ours.peakKiB / 1024.0);
  std::printf("  (a child that does nothing: peak RSS %.1f MB)\n", idle.peakKiB / 1024.0);
  // Ratios are printed only if both runs succeeded, and the tests for positive values keep the
  // divisions from dividing by zero.
  if (theirs.ok && ours.ok && ours.seconds > 0 && ours.peakKiB > 0)
    std::printf(
        "  speed: %.1fx faster; memory: %.3f of aqbanking's peak (goals: >= 10x, < 0.1)\n\n",
        theirs.seconds / ours.seconds, double(ours.peakKiB) / double(theirs.peakKiB));
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir folder;
  // The folder and its files are removed when main returns.
  gFolder = folder.path();
  const QString crlfFile = folder.filePath(QStringLiteral("statements.sta"));
  const QString atAtFile = folder.filePath(QStringLiteral("statements-atat.sta"));
  if (!generate(crlfFile, false) || !generate(atAtFile, true)) {
    std::fprintf(stderr, "cannot write the statements (run from the source root)\n");
    return 1;
  }
  // Measured before this process holds the data, so the child starts small.
  compareWithAqbanking(crlfFile);
  gCrLf = readFile(crlfFile);
  gAtAt = readFile(atAtFile);
  // Registered at run time rather than by macro, because the data exists only once the files have
  // been generated and read.
  benchmark::RegisterBenchmark("MT940Parse/CrLf", BM_MT940Parse, &gCrLf)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MT940Parse/AtAt", BM_MT940Parse, &gAtAt)
      ->Unit(benchmark::kMillisecond);
  // Takes the options it knows out of argv; any left over end the program with 1. The comparison
  // above has already run by then, whatever filter was given.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
