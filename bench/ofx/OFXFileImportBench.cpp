// What a user waits for when importing a long OFX export: a 1.x statement of 10,000
// transactions (written by the fixture script) read from its bytes into a KvOFXMessage — parse,
// interpret, accounts and statements — beside python3-ofxparse parsing the same bytes in the same
// run (timed by its own script, one run). Goal: at most 0.01 times ofxparse's time; the program
// prints the measured ratio after the table.
#include "KvCImportOFXStatement.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXMessage.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cstdio>

namespace {

struct Input {
  QByteArray bytes;
  double ofxparseSeconds = 0;  // 0 when ofxparse could not run
};

const Input& input() {
  static const Input data = [] {
    Input in;
    QProcess generate;
    generate.start("/usr/bin/python3",
                   {QStringLiteral(KV_OFX_TEST_DIR "/make_fixtures.py"), "--statement", "10000"});
    generate.waitForFinished(-1);
    in.bytes = generate.readAllStandardOutput();
    QTemporaryDir dir;
    const QString path = dir.filePath("statement.ofx");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(in.bytes);
      file.close();
      QProcess time;
      time.start("/usr/bin/python3", {QStringLiteral(KV_OFX_BENCH_DIR "/ofxparse_time.py"), path});
      time.waitForFinished(-1);
      if (time.exitStatus() == QProcess::NormalExit && time.exitCode() == 0)
        in.ofxparseSeconds = time.readAllStandardOutput().trimmed().toDouble();
    }
    return in;
  }();
  return data;
}

void BM_ImportStatement_10000(benchmark::State& state) {
  const Input& in = input();
  if (in.bytes.isEmpty()) {
    state.SkipWithError("the fixture script wrote nothing");
    return;
  }
  qsizetype transactions = 0;
  for (auto _ : state) {
    const auto message = KvOFXFileImportServices::importOFXFileFromDataError(in.bytes, nullptr);
    if (!message || message->accountsFound().isEmpty()) {
      state.SkipWithError("no account read");
      return;
    }
    const auto statement =
        message->statementsForBankAccount(message->accountsFound().first().get());
    transactions = statement && statement->statementTransactions()
                       ? statement->statementTransactions()->size()
                       : 0;
    benchmark::DoNotOptimize(transactions);
  }
  state.counters["transactions"] = double(transactions);
  state.counters["bytes"] = double(in.bytes.size());
  state.counters["ofxparse_s"] = in.ofxparseSeconds;
}
BENCHMARK(BM_ImportStatement_10000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
