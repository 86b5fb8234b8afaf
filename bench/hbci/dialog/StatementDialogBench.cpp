// A statement download of 5,000 bookings to the dialog's report: initialisation, the HKKAZ
// pages the bank continues with 3040 and the dialog end, every answer prepared before timing and
// handed to the dialog as the transport would ("StatementDialog/Ours"), beside parsing and
// interpreting the same answers and reading their MT940 with KvMT940Parser
// ("StatementDialog/Document"), and like for like, the dialog beside parsing and interpreting the
// answers alone, neither reading the MT940 ("StatementDialogFinTS/…"), in the same run. Run from
// the source root, optimised.
#include "DialogEndReport.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDialogBase.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIMessageParser.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvMT940Parser.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <deque>

namespace {

// Wraps the segments in a message header and trailer. Callers number their segments from 2, since
// the header is segment 1; the trailer then gets segments.size() + 2, for example 11 after the
// nine segments of the first answer.
QByteArray statementAnswer(const QList<QByteArray>& segments, int number) {
  QByteArray body;
  for (const QByteArray& s : segments) body += s + "'";
  const QByteArray tail =
      "HNHBS:" + QByteArray::number(segments.size() + 2) + ":1+" + QByteArray::number(number) + "'";
  const QByteArray rest =
      "+300+dlg1+" + QByteArray::number(number) + "+dlg1:" + QByteArray::number(number) + "'";
  // 10 is the length of "HNHBK:1:3+" and 12 the width of the size field, which is zero-padded so
  // that the total does not depend on its own digits. The dialog end segment as message 2 gives 10
  // + 12 + 19 + 32 + 12 = 85, written as 000000000085.
  const qint64 size = 10 + 12 + rest.size() + body.size() + tail.size();
  return "HNHBK:1:3+" + QByteArray::number(size).rightJustified(12, '0') + rest + body + tail;
}

// Everything the benchmarks share for one page size. It is filled once and afterwards handed out
// by reference.
struct StatementBenchSetup {
  QTemporaryDir dir;
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings;
  // In the order the dialog asks for them: the initialisation answer, then the statement pages,
  // then the dialog end.
  QList<QByteArray> answers;
  QByteArray mt940;
  // Each early return in the constructor leaves this false, and the benchmarks then skip with an
  // error instead of timing incomplete data.
  bool ready = false;

  explicit StatementBenchSetup(qsizetype pageBytes) {
    const QString file = dir.filePath(QStringLiteral("statement.mt940"));
    QProcess maker;
    maker.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("tests/hbci/formats/make_mt940_statements.py"), file,
                 QStringLiteral("--transactions"), QStringLiteral("5000")});
    if (!maker.waitForFinished(120000) || maker.exitCode() != 0) return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return;
    mt940 = in.readAll();

    // One parameter cache for both page sizes: installing a second would pull the first's
    // settings out from under it.
    static const bool cacheInstalled = [] {
      auto cache = std::make_shared<KvHBCICacheDataController>();
      KvHBCICacheDataController::install(cache);
      KvHBCICacheTanParameterSource::installShared();
      cache->loadContext(QStringLiteral("bench"));
      return true;
    }();
    Q_UNUSED(cacheInstalled);
    settings = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("bench"));
    settings->country = QStringLiteral("280");
    settings->bank_id = QStringLiteral("12030000");
    settings->user_id = QStringLiteral("user1");
    settings->account_id = QStringLiteral("1234567");
    settings->server_url = QStringLiteral("https://127.0.0.1:1/fints");
    settings->pin = kvp::SecureBuffer(u"12345");
    // Matches the version 300 that statementAnswer writes into each header.
    settings->hbci_version = 300;
    // The prepared answers are plain FinTS text, not Base64.
    settings->use_base64 = false;
    // The same method number is offered by the first answer below, in its 3920 status and in its
    // HITANS segment.
    settings->securityProfile()->setDefaultTANmethod(QStringLiteral("942"));
    answers << statementAnswer(
        {"HIRMG:2:2+0010::Nachricht entgegengenommen.",
         "HIRMS:3:2:4+3920::Zugelassene Verfahren.:942+0020::Ausgefuehrt.",
         "HIBPA:4:3:4+12+280:12030000+Testbank+3+1+300+0",
         "HIPINS:5:1:4+1+1+0+5:20:6:Benutzer ID::HKTAN:N:HKSAL:N:HKKAZ:N",
         "HITANS:6:5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile "
         "TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1",
         "HIKAZS:7:5:4+1+1+360:J:N", "HIUPA:8:4:4+user1+3+0",
         "HIUPD:9:6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max++Giro++HKKAZ:1",
         "HISYN:10:4:5+sysid1"},
        1);
    KvHBCIMessageParser parser;
    KvHBCIMessageInterpreter interpreter;
    // A trial run of the initialisation answer: if the interpreter rejects it, the setup stays not
    // ready.
    if (!interpreter.interpretMessageAccountSettings(parser.parseMessagesError(answers[0], nullptr),
                                                     settings.get()))
      return;
    // Pages of about pageBytes, each ending with a statement.
    qsizetype start = 0;
    // Message number 1 was used by the initialisation answer.
    int number = 2;
    while (start < mt940.size()) {
      // The search starts pageBytes ahead, so each page but the last is at least that long and
      // runs on to the next statement end. The 3 keeps the end mark in the page: with 4,096-byte
      // pages and a mark at 5,000, end is 5,003 and the next page starts there. If no mark
      // follows, the page takes the rest.
      qsizetype end = mt940.indexOf("\r\n-", start + pageBytes);
      end = end < 0 ? mt940.size() : end + 3;
      const QByteArray page = mt940.mid(start, end - start);
      // Each page but the last carries code 3040 with a continuation point, here the offset where
      // the next page starts. The last one reports 0020 without it, so nothing more is to be
      // fetched.
      const QByteArray status =
          end < mt940.size() ? "HIRMS:3:2:3+3040::Weitere Umsaetze.:P" + QByteArray::number(end)
                             : QByteArray("HIRMS:3:2:3+0020::Umsaetze.");
      // The @length@ form marks binary data, so quotes, plus signs and colons in the MT940 text
      // need no escaping. The length must be the exact byte count of the page.
      answers << statementAnswer({"HIRMG:2:2+0010::Nachricht entgegengenommen.", status,
                                  "HIKAZ:4:5:3+@" + QByteArray::number(page.size()) + "@" + page},
                                 number++);
      start = end;
    }
    answers << statementAnswer({"HIRMG:2:2+0100::Dialog beendet."}, number);
    // More than three answers means at least two pages between initialisation and dialog end, so
    // the continuation is exercised at least once.
    ready = answers.size() > 3;
  }
};

// Pages of 64 KiB, or of 4 KiB as banks that page by a few dozen bookings send them (about 400
// answers, where a log rebuilt for every message grows with the square of the statement).
StatementBenchSetup& statementSetup(bool smallPages = false) {
  // The first call builds both setups, whichever one is asked for. The benchmarks call this before
  // their loops, so that work is not timed.
  static StatementBenchSetup large(64 * 1024);
  static StatementBenchSetup small(4 * 1024);
  return smallPages ? small : large;
}

// A dialog whose transmit ignores the outgoing message and replies with the next prepared answer,
// so the answers must be queued in the order in which the dialog sends its requests.
class PreparedAnswersDialog : public KvHBCIDialogBase {
 public:
  std::deque<QByteArray> answers;

 protected:
  void transmit(const QByteArray&, bool, bool) override {
    if (answers.empty()) return;
    // Copied before pop_front, which destroys the element that front() refers to.
    QByteArray answer = answers.front();
    answers.pop_front();
    // Delivered from the event loop, so transmit returns first; a direct call would nest each
    // exchange inside the previous one, hundreds deep with small pages. The lambda holds this, so
    // the dialog must still exist when the timer fires.
    QTimer::singleShot(0, [this, answer] { analyseAnswer(answer); });
  }
};

void BM_StatementDialogOurs(benchmark::State& state) {
  StatementBenchSetup& setup = statementSetup(state.range(0) != 0);
  if (!setup.ready) return state.SkipWithError("no statement answers");
  for (auto _ : state) {
    // Declared before the dialog, and so destroyed after it, because the dialog is given its
    // address.
    DialogEndReport report;
    PreparedAnswersDialog dialog;
    // The byte arrays are implicitly shared, so this copies the list but not the statement text,
    // and the setup keeps its answers for the next pass.
    dialog.answers.assign(setup.answers.begin(), setup.answers.end());
    dialog.startDialogAccountSettingsDelegate(std::make_shared<KvHBCI_HKKAZ_JobValues>(),
                                              setup.settings, &report);
    while (!report.done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The pointer form of any_cast yields null for a result of another type instead of throwing.
    // The size check then shows that the data of all pages arrived.
    const auto* map = std::any_cast<QVariantMap>(&report.result);
    if (report.failed || !map ||
        map->value(QStringLiteral("mt940Data")).toByteArray().size() != setup.mt940.size())
      return state.SkipWithError("wrong report");
  }
}

// The baseline work: parses and interprets each answer with a fresh parser and interpreter and
// joins the statement data of the HIKAZ segments. Answers without such segments add nothing.
QByteArray parseAnswersCollectingStatements(const StatementBenchSetup& setup) {
  QByteArray collected;
  for (const QByteArray& answer : setup.answers) {
    KvHBCIMessageParser parser;
    KvHBCIMessageInterpreter interpreter;
    interpreter.interpretMessageAccountSettings(parser.parseMessagesError(answer, nullptr),
                                                setup.settings.get());
    if (interpreter.found_HIKAZ_Segments())
      for (const auto& segment : *interpreter.found_HIKAZ_Segments())
        collected += segment.value(QStringLiteral("HIKAZ_GebuchteUmsaetze_Data")).toByteArray();
  }
  return collected;
}

void BM_StatementParseOnly(benchmark::State& state) {
  StatementBenchSetup& setup = statementSetup(state.range(0) != 0);
  if (!setup.ready) return state.SkipWithError("no statement answers");
  for (auto _ : state) {
    const QByteArray collected = parseAnswersCollectingStatements(setup);
    // The same size check as in the dialog benchmark, so both sides must deliver equally much
    // statement data.
    if (collected.size() != setup.mt940.size()) return state.SkipWithError("wrong statements");
    benchmark::DoNotOptimize(collected);
  }
}

void BM_StatementDialogDocument(benchmark::State& state) {
  // Always uses the large pages, which is why its registration below passes no argument.
  StatementBenchSetup& setup = statementSetup();
  if (!setup.ready) return state.SkipWithError("no statement answers");
  for (auto _ : state) {
    const QByteArray collected = parseAnswersCollectingStatements(setup);
    KvMT940Parser mt940;
    const auto transactions =
        mt940.parseMT940DataParse86FieldStructuredBalancesArray(collected, true);
    // The generator was asked for 5,000 transactions, so fewer means that the parse lost some.
    if (!transactions || transactions->size() < 5000) return state.SkipWithError("wrong MT940");
    benchmark::DoNotOptimize(transactions);
  }
}

}  // namespace

BENCHMARK(BM_StatementDialogDocument)
    ->Name("StatementDialog/Document")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementDialogOurs)
    ->Name("StatementDialog/Ours")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementParseOnly)
    ->Name("StatementDialogFinTS/Document")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
// The same measurement as "StatementDialog/Ours", registered again so that it stands beside the
// baseline that does not read the MT940 either.
BENCHMARK(BM_StatementDialogOurs)
    ->Name("StatementDialogFinTS/Ours")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
// Argument 1 selects the setup with 4 KiB pages; 0 selects 64 KiB.
BENCHMARK(BM_StatementParseOnly)
    ->Name("StatementDialogFinTSSmallPages/Document")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementDialogOurs)
    ->Name("StatementDialogFinTSSmallPages/Ours")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
