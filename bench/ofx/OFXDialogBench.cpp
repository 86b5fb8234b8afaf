// What a user waits for when an OFX bank sends a long statement: a statement job whose answer
// holds 10,000 transactions, over loopback TLS from startJob to the result handler, beside a bare
// QNetworkAccessManager POST receiving the same bytes from the same server followed by reading
// them into a KvOFXMessage, in the same run. Goal: at most 1.3 times the bare POST.
#include "KavaroOFXController.h"
#include "KvCTransportSettings.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCacheController.h"
#include "KvOFXCommunicationResultHandler.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXMessage.h"
#include "KvOFXResult.h"
#include "KvOFXUserSettings.h"
#include "support/OfxTestServer.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>

namespace {

// Times the download of one long OFX statement over TLS on this machine, once through the
// controller's job interface and once as a hand-made POST whose answer is then imported.
// loopbackBank makes the answer and the server once, and both benchmarks use them; an empty server
// pointer means the setup failed and makes them skip. In each pass a request is started, then
// waitFor turns the event loop until a completion callback sets a flag. A QCoreApplication must
// therefore exist before the benchmarks run.
struct LoopbackBank {
  QByteArray answer;
  std::unique_ptr<OfxTestServer> server;
  KvCTransportSettings transport;
};

LoopbackBank& loopbackBank() {
  // Set up on the first call and kept until the program ends. Both benchmarks call this before
  // their loop, so the script and the server start are not timed.
  static LoopbackBank bank = [] {
    LoopbackBank out;
    QProcess generate;
    generate.start("/usr/bin/python3",
                   {QStringLiteral(KV_OFX_TEST_DIR "/make_fixtures.py"), "--statement", "10000"});
    // -1 waits without a time limit. If Python cannot be started the output stays empty, and the
    // check below returns a bank without a server.
    generate.waitForFinished(-1);
    out.answer = generate.readAllStandardOutput();
    const QString certs = OfxTestServer::certificateFolder();
    if (out.answer.isEmpty() || certs.isEmpty()) return out;
    // The handler outlives this initialiser, so it captures its own QByteArray; Qt shares the
    // contents, so the large answer is not duplicated.
    const QByteArray answer = out.answer;
    out.server = std::make_unique<OfxTestServer>(
        certs, "server",
        [answer](const OfxTestServer::Request&) { return OfxTestServer::Answer{answer}; });
    out.transport = KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(QDir(certs).filePath("ca.pem")));
    return out;
  }();
  return bank;
}

// Turns the job's callbacks into flags that waitFor can watch. Success, failure and cancellation
// must each set done, or the wait would not end; failed tells the last two from success.
class DoneTarget : public KvOFXCommunicationResultHandler {
 public:
  void jobFinishedSuccessfullyWithResultLogJobID(const std::shared_ptr<KvOFXJob>&,
                                                 const std::shared_ptr<KvOFXResult>& result,
                                                 const QString&, quint64) override {
    // Stored before done is set, so the count is ready once the waiting code sees the flag. A
    // result without a list counts as 0.
    transactions = result->transactions() ? result->transactions()->size() : 0;
    done = true;
  }
  void jobProgressUpdateLogJobID(const std::shared_ptr<KvOFXJob>&, float, const QString&,
                                 quint64) override {}
  void jobFailedWithErrorLogResultJobID(const std::shared_ptr<KvOFXJob>&, const KvOFXErrorPtr&,
                                        const QString&, const std::shared_ptr<KvOFXResult>&,
                                        quint64) override {
    failed = done = true;
  }
  void jobWasCanceledLogJobID(const std::shared_ptr<KvOFXJob>&, const QString&, quint64) override {
    failed = done = true;
  }
  // Declines whatever TLS errors are put to it, so a pass does not succeed by overriding a
  // certificate error here.
  bool acceptAuthenticationChallenge(const QList<QSslError>&) override { return false; }

  bool done = false;
  bool failed = false;
  qsizetype transactions = 0;
};

// Sleeps while no events are pending and looks at the flag again after each batch. The flag is a
// plain bool, so it must be set by code that these events run on this thread. There is no timeout.
void waitFor(const bool& flag) {
  while (!flag) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_Statement10000OverTLS_Ours(benchmark::State& state) {
  LoopbackBank& bank = loopbackBank();
  if (!bank.server) {
    state.SkipWithError("no statement or no test certificates");
    return;
  }
  // Declared before the controller, so the folder is removed only after the controller that was
  // given its path is gone.
  QTemporaryDir folder;
  KavaroOFXController facade(std::make_shared<KvOFXCacheController>(), bank.transport);
  facade.registerContextKeyWithSavePath("bench", folder.path());
  auto settings = std::make_shared<KvOFXUserSettings>("bench");
  settings->setUserID("user");
  settings->setUserPassword(u"password");
  settings->setFinancialInstituteID("10898");
  settings->setFinancialInstituteOrganization("KAVBANK");
  settings->setServerURL(bank.server->url());
  settings->setOfxVersion(102);
  const auto job = std::make_shared<KvOFXJobGetBalanceAndTransactions>(
      std::make_shared<KvOFXBankAccount>("121000248", "123456789", 0));
  qsizetype transactions = 0;
  for (auto _ : state) {
    // A new target per pass starts with both flags false. It is handed over as a plain pointer and
    // has to live until the final callback, which waitFor ensures.
    DoneTarget target;
    facade.startJobUserSettingsResultTargetError(job, settings, &target, nullptr);
    waitFor(target.done);
    // Without this a job that fails quickly would be reported as a fast one.
    if (target.failed) {
      state.SkipWithError("the job failed");
      return;
    }
    transactions = target.transactions;
  }
  state.counters["transactions"] = double(transactions);
}
// Wall time is used because much of a pass is spent waiting for the answer, which CPU time would
// not show.
BENCHMARK(BM_Statement10000OverTLS_Ours)
    ->Name("Statement10000OverTLS/Ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

void BM_Statement10000OverTLS_Bare(benchmark::State& state) {
  LoopbackBank& bank = loopbackBank();
  if (!bank.server) {
    state.SkipWithError("no statement or no test certificates");
    return;
  }
  // One manager serves the whole run, so it may reuse a connection between passes if the server
  // keeps it open.
  QNetworkAccessManager network;
  qsizetype accounts = 0;
  for (auto _ : state) {
    QNetworkRequest request{QUrl(bank.server->url())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-ofx");
    bank.transport.applyToRequest(request);
    // The content hardly matters: the server's handler ignores the request and returns the
    // prepared statement.
    QNetworkReply* reply = network.post(request, QByteArray("OFXHEADER:100\n\n<OFX></OFX>"));
    bool done = false;
    // Capturing the local flag by reference works because waitFor does not return before the
    // signal. finished also follows a network error, so the wait ends then too.
    QObject::connect(reply, &QNetworkReply::finished, [&done] { done = true; });
    waitFor(done);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    const auto message = KvOFXFileImportServices::importOFXFileFromDataError(bytes, nullptr);
    if (!message) {
      state.SkipWithError("no message");
      return;
    }
    accounts = message->accountsFound().size();
  }
  state.counters["accounts"] = double(accounts);
}
BENCHMARK(BM_Statement10000OverTLS_Bare)
    ->Name("Statement10000OverTLS/Bare")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace
