// A statement download's share of transport: a 4 MiB Base64 answer over loopback TLS handed to
// the dialog by KvHBCIDialogNetworkBase ("StatementTransport/Ours"), beside a bare
// QNetworkAccessManager POST receiving the same body from the same server
// ("StatementTransport/Document") in the same run. Run from the source root, optimised.
#include "../../../tests/hbci/dialog/TlsFinTSServer.h"
#include "KvCTransportSettings.h"
#include "KvHBCIDialogNetworkBase.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>

#include <memory>

namespace {

// The local TLS server, its answer and the client settings, shared by both benchmarks.
struct TransportBenchSetup {
  QTemporaryDir dir;
  std::unique_ptr<TlsFinTSServer> server;
  KvCTransportSettings settings;
  QByteArray body;
  bool ready = false;

  TransportBenchSetup() {
    QProcess script;
    script.start(QStringLiteral("/bin/bash"),
                 {QStringLiteral("tests/support/make_test_certs.sh"), dir.path()});
    // The server needs the certificate and key the script writes, so on failure it is never
    // created and ready stays false.
    if (!script.waitForFinished(60000) || script.exitCode() != 0) return;
    server = std::make_unique<TlsFinTSServer>(dir.filePath(QStringLiteral("server.pem")),
                                              dir.filePath(QStringLiteral("server.key")));
    // Both benchmarks connect with these settings, so they accept the server on the same terms.
    settings = KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.pem"))));
    // 3 MiB is divisible by 3, so Base64 turns its 3,145,728 bytes into exactly 4,194,304
    // characters without padding.
    QByteArray raw(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < raw.size(); ++i) raw[i] = char((i * 131) & 0xff);
    body = raw.toBase64();  // 4 MiB
    server->answer(body);
    ready = server->ready();
  }
  // Dereferences server, so call it only once ready is true.
  QString url() const { return QStringLiteral("https://localhost:%1/").arg(server->port()); }
};

TransportBenchSetup& transportSetup() {
  // The first call runs the script and starts the server, ahead of any timed loop.
  static TransportBenchSetup setup;
  return setup;
}

// Ends the path where the transport hands over the answer: only its size is kept and nothing is
// parsed, so interpreting the message adds no time.
class HandingTransport : public KvHBCIDialogNetworkBase {
 public:
  using KvHBCIDialogNetworkBase::KvHBCIDialogNetworkBase;
  // -1 means that no answer has come yet, so even an empty answer ends the wait.
  qsizetype received = -1;
  bool failed = false;

 protected:
  void analyseAnswer(const QByteArray& answer) override { received = answer.size(); }
  void handleError(const KvHBCIErrorPtr&) override { failed = true; }
};

void BM_TransportOurs(benchmark::State& state) {
  TransportBenchSetup& setup = transportSetup();
  if (!setup.ready) return state.SkipWithError("no test server");
  for (auto _ : state) {
    HandingTransport transport(setup.settings);
    transport.sendDataHTTPToHostUseBase64("SE5IQks=", setup.url(), true);
    // WaitForMoreEvents sleeps until something happens instead of spinning. An error ends the loop
    // too, and then received is still -1 and fails the size check.
    while (transport.received < 0 && !transport.failed)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The expected size is that of the Base64 text, not of the 3 MiB it encodes.
    if (transport.received != setup.body.size()) state.SkipWithError("wrong answer");
  }
}

void BM_TransportBare(benchmark::State& state) {
  TransportBenchSetup& setup = transportSetup();
  if (!setup.ready) return state.SkipWithError("no test server");
  for (auto _ : state) {
    // Connections are kept per manager, so a new one in each pass includes the connection setup
    // and TLS handshake in the time.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(setup.url())};
    setup.settings.applyToRequest(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // The manager owns the reply and deletes it at the end of the pass. The posted body is the
    // same as in BM_TransportOurs.
    QNetworkReply* reply = manager.post(request, QByteArray("SE5IQks="));
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (reply->readAll().size() != setup.body.size()) state.SkipWithError("wrong answer");
  }
}

}  // namespace

BENCHMARK(BM_TransportBare)->Name("StatementTransport/Document")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportOurs)->Name("StatementTransport/Ours")->Unit(benchmark::kMillisecond);
