// A generated 10 MB OFX 1.x statement (about 54,000 STMTTRN) and its 1 MB prefix, parsed into
// the dictionary and then into the statement aggregates. Goal: the time per byte at 10 MB stays
// within 1.3 times that at 1 MB (no step grows faster than the input). After the table the
// program prints the measured ratio (of CPU times, which a busy machine disturbs less), and the
// ratio of the file-import benchmark (OFXFileImportBench.cpp) to ofxparse.
#include "KvOFXParser.h"
#include "KvOFXStatementResponse.h"

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QVariantMap>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Deterministic: the same statement on every run.
QByteArray statement(qsizetype targetBytes) {
  // OFX 1.x form: header lines, a blank line, then tags whose simple elements have no end tag.
  // OFX, BANKMSGSRSV1, STMTTRNRS, STMTRS and BANKTRANLIST are left open here for the transactions
  // and closed by the tail below.
  QByteArray out =
      "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:"
      "USASCII\r\nCHARSET:1252\r\n"
      "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\n<SIGNONMSGSRSV1>\n<"
      "SONRS>\n<STATUS>\n<CODE>0\n"
      "<SEVERITY>INFO\n</STATUS>\n<DTSERVER>20150131120000\n<LANGUAGE>ENG\n</SONRS>\n</"
      "SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n"
      "<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</"
      "STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n"
      "<BANKID>121000248\n<ACCTID>123456789\n<ACCTTYPE>CHECKING\n</"
      "BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20150101\n"
      "<DTEND>20150131\n";
  // The loop overshoots the target by less than one transaction; the spare 4096 bytes take that
  // and the tail, so the buffer need not grow.
  out.reserve(targetBytes + 4096);
  quint32 seed = 50;
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each platform. From seed
  // 50 the first value is 1097130473.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Size ends the loop, not a count; i just gives each transaction its own FITID and memo.
  for (int i = 0; out.size() < targetBytes; ++i) {
    const quint32 r = next();
    out += "<STMTTRN>\n<TRNTYPE>";
    // The lowest bit chooses both the type and the sign below, so debits are the negative amounts.
    // The first value is odd: a debit.
    out += (r & 1) ? "DEBIT" : "CREDIT";
    // Days run from 10 to 27, so they have two digits and lie within the statement's period. The
    // first value gives 10 + 11, so 20150121.
    out += "\n<DTPOSTED>201501" + QByteArray::number(10 + (r >> 3) % 18) + "120000.000\n<TRNAMT>";
    out += (r & 1) ? "-" : "";
    // Cents run from 10 to 99 and need no padding. The decimal mark is a comma here, while the
    // closing balance uses a point; the first amount is -85327,32.
    out += QByteArray::number((r >> 5) % 100000) + ',' + QByteArray::number(10 + (r >> 9) % 90);
    out += "\n<FITID>FIT" + QByteArray::number(i) + "\n<NAME>Payee &amp; Co " +
           QByteArray::number((r >> 11) % 500);
    // oneMegabyte searches for this end tag with its line feed, so a change here must be made
    // there too.
    out += "\n<MEMO>Statement line " + QByteArray::number(i) + "\n</STMTTRN>\n";
  }
  out +=
      "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>1000.00\n<DTASOF>20150131\n</LEDGERBAL>\n</STMTRS>\n</"
      "STMTTRNRS>\n"
      "</BANKMSGSRSV1>\n</OFX>\n";
  return out;
}

const QByteArray& tenMegabytes() {
  static const QByteArray data = statement(10 * 1000 * 1000);
  return data;
}

// The first megabyte, ending after a whole transaction (the open aggregates stay open).
const QByteArray& oneMegabyte() {
  static const QByteArray data = [] {
    const QByteArray& all = tenMegabytes();
    // Searches backwards from byte 1,000,000 for the start of an end tag. The tag and its line
    // feed are 11 bytes, so a match at 999,950 gives a prefix of 999,961 bytes.
    const qsizetype end = all.lastIndexOf("</STMTTRN>\n", 1000 * 1000);
    return all.left(end + 11);
  }();
  return data;
}

void parseAndRead(benchmark::State& state, const QByteArray& data) {
  qsizetype transactions = 0;
  for (auto _ : state) {
    const auto dict = KvOFXParser(data).parseWithError(nullptr);
    if (!dict) {
      state.SkipWithError("parse failed");
      return;
    }
    // A missing key yields an empty map at each level, not an error.
    const QVariantMap stmtrs = dict->value("ofx_data")
                                   .toMap()
                                   .value("OFX")
                                   .toMap()
                                   .value("BANKMSGSRSV1")
                                   .toMap()
                                   .value("STMTTRNRS")
                                   .toMap()
                                   .value("STMTRS")
                                   .toMap();
    const KvOFXStatementResponse response(stmtrs);
    transactions = response.statementTransactions()->size();
    benchmark::DoNotOptimize(transactions);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
  state.counters["transactions"] = double(transactions);
  // PerByteReporter finds this counter by its name and divides the CPU time by it.
  state.counters["bytes"] = double(data.size());
}

// The data is made while the argument is evaluated, before the timed loop starts.
void BM_Statement_1MB(benchmark::State& state) { parseAndRead(state, oneMegabyte()); }
void BM_Statement_10MB(benchmark::State& state) { parseAndRead(state, tenMegabytes()); }
BENCHMARK(BM_Statement_1MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Statement_10MB)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Prints the usual table and gathers figures from the runs as they are reported. The two sides of
// a ratio can arrive in separate calls, so the ratios are worked out in Finalize.
class PerByteReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Leaves out failed runs and the mean or median rows that repetitions add.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The key is the name up to the first slash, so "BM_Statement_1MB/min_time:2.000" is stored
      // as "BM_Statement_1MB". Both sizes report in milliseconds, so the unit cancels in the
      // ratio.
      const auto bytes = run.counters.find("bytes");
      if (bytes != run.counters.end() && bytes->second.value > 0)
        perByte_[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] =
            run.GetAdjustedCPUTime() / bytes->second.value;
      // The counter is in seconds, and so is the accumulated time, which covers the whole run and
      // must be divided by the iterations: 3 s over 600 passes is 0.005 s, against 2 s a ratio of
      // 0.0025.
      const auto ofxparse = run.counters.find("ofxparse_s");
      if (ofxparse != run.counters.end() && ofxparse->second.value > 0 && run.iterations > 0)
        importRatio_ = run.real_accumulated_time / double(run.iterations) / ofxparse->second.value;
      const std::string prefix = "Statement10000OverTLS/";
      const std::string name = run.benchmark_name();
      if (name.rfind(prefix, 0) == 0)  // "…/Ours/min_time:…": keyed by the first two parts
        overTLS_[name.substr(0, name.find('/', prefix.size()))] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A filter on the command line can leave out one side, so a ratio is printed only when both
    // were measured.
    const auto one = perByte_.find("BM_Statement_1MB");
    const auto ten = perByte_.find("BM_Statement_10MB");
    if (one != perByte_.end() && ten != perByte_.end())
      std::printf("CPU time per byte, 10 MB / 1 MB = %.2f (goal: at most 1.30)\n",
                  ten->second / one->second);
    if (importRatio_ > 0)
      std::printf("OFX file import of 10,000 transactions / ofxparse = %.4f (goal: at most 0.01)\n",
                  importRatio_);
    const auto ours = overTLS_.find("Statement10000OverTLS/Ours");
    const auto bare = overTLS_.find("Statement10000OverTLS/Bare");
    if (ours != overTLS_.end() && bare != overTLS_.end() && bare->second > 0)
      std::printf(
          "OFX statement job over loopback TLS / bare POST and read = %.2f (goal: at most 1.30)\n",
          ours->second / bare->second);
  }

 private:
  std::map<std::string, double> perByte_;
  // 0 means that no import run with an ofxparse time was seen.
  double importRatio_ = 0;
  std::map<std::string, double> overTLS_;
};

}  // namespace

int main(int argc, char** argv) {
  // The job benchmark runs the network on this thread's event loop.
  QCoreApplication app(argc, argv);
  // Removes the library's own flags from argv; whatever is left is then reported as unrecognised.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PerByteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
