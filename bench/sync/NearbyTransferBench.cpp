// A 200 MB resource between two devices over 127.0.0.1: our TLS 1.3 session (frames, chunks,
// the receipt) against openssl s_client sending the same bytes to s_server with TLS 1.3, in the
// same run. Goal: at least half their throughput (ours / OpenSSL at most 2).
#include "BenchRatioReporter.h"
#include "NearbyConnection.h"
#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "NearbyServiceAdvertiser.h"
#include "NearbyServiceBrowser.h"
#include "NearbySession.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <functional>
#include <memory>

namespace {

// Sends one file through two transports and reports the ratio of their times. `Fixture` plays both
// devices in one process, A on the main thread and B on a thread of its own; they find each other
// through a shared directory file and connect once, and that session serves all iterations of our
// benchmark. The OpenSSL benchmark borrows the fixture's file and B's certificate but starts a new
// server and client process for each iteration. `main` ends the fixture before the application
// object goes.
constexpr qint64 kBytes = 200LL * 1024 * 1024;

// Processes the calling thread's events until `condition` holds, so that callbacks delivered there
// can make it true. A condition that already holds returns at once without touching the loop;
// after `seconds` (120 by default, so 120,000 ms) the result is false.
bool runUntil(const std::function<bool()>& condition, int seconds = 120) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Keeps pairings in memory and accepts each pairing request at once, so no step waits for a
// person. An unknown name gives an empty fingerprint.
class PairedTrust : public kvp::NearbyTrust {
 public:
  QHash<QString, QByteArray> paired;
  QByteArray pairedFingerprintForName(const QString& name) override { return paired.value(name); }
  void storePairing(const QString& name, const QByteArray& fingerprint) override {
    paired.insert(name, fingerprint);
  }
  void confirmPairing(const kvp::NearbyPairingRequest&, std::function<void(bool)> answer) override {
    answer(true);
  }
  void pairingQuestionEnded(quint64) override {}
};

// Two paired devices with a connected session, and the 200 MB file.
struct Fixture {
  QTemporaryDir folder;
  QString file;
  kvp::NearbyIdentity a = *kvp::NearbyIdentity::generate("A");
  kvp::NearbyIdentity b = *kvp::NearbyIdentity::generate("B");
  PairedTrust trustA, trustB;
  kvp::NearbySettings settings;
  std::unique_ptr<kvp::NearbyLoopbackDirectory> directoryA, directoryB;
  std::unique_ptr<kvp::NearbyServiceAdvertiser> advertiser;
  std::unique_ptr<kvp::NearbyServiceBrowser> browser;
  std::unique_ptr<kvp::NearbySession> sessionA, sessionB;
  bool found = false;
  // B's directory, advertiser and session are created and destroyed on this thread; the main
  // thread otherwise only holds the pointers and connects to the session's signal.
  QThread receiver;

  // A's side goes first, on the main thread. B's objects must be destroyed on the thread they live
  // in, so that part is queued to `receiver` through `context`, and the blocking call returns only
  // when it is done. Calling this from `receiver` itself would deadlock.
  ~Fixture() {
    sessionA.reset();
    browser.reset();
    QObject context;
    context.moveToThread(&receiver);
    QMetaObject::invokeMethod(
        &context,
        [this] {
          // Users go before what they use: the advertiser was given a plain pointer to
          // `directoryB`.
          sessionB.reset();
          advertiser.reset();
          directoryB.reset();
        },
        Qt::BlockingQueuedConnection);
    receiver.quit();
    // A QThread must not be destroyed while still running.
    receiver.wait();
  }

  Fixture() {
    file = folder.filePath("store.kvcryptdata");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The shifted term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 2,
    // as 256 × 131 has a zero low byte and 256 >> 7 is 2.
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 7));
    // `kBytes` is a multiple of the 1 MiB block, so exactly 200 writes give the full size.
    for (qint64 written = 0; written < kBytes; written += block.size()) out.write(block);
    out.close();
    // Each side knows the other's fingerprint under the other's name before any connection is
    // tried, so the two start out paired.
    trustA.paired.insert("B", b.fingerprint());
    trustB.paired.insert("A", a.fingerprint());
    settings.resourceFolder = folder.filePath("received");
    const QString directory = folder.filePath("directory.json");
    // Both directories are given the same JSON path; this is where A and B meet.
    directoryA = std::make_unique<kvp::NearbyLoopbackDirectory>(directory, 20);
    // The receiving device runs on a thread of its own, as a second device would.
    receiver.setObjectName("B");
    // The thread has to run before the blocking call below, which would otherwise wait forever for
    // an event loop to take it.
    receiver.start();
    QObject context;
    context.moveToThread(&receiver);
    QMetaObject::invokeMethod(
        &context,
        [this, directory] {
          directoryB = std::make_unique<kvp::NearbyLoopbackDirectory>(directory, 20);
          advertiser = std::make_unique<kvp::NearbyServiceAdvertiser>(
              kvp::NearbyPeerID("B"), QMap<QString, QString>(), directoryB.get(), b, &trustB,
              settings);
          QObject::connect(advertiser.get(), &kvp::NearbyServiceAdvertiser::didReceiveInvitation,
                           [this](const kvp::NearbyPeerID&, const QByteArray&,
                                  const kvp::NearbyInvitationHandler& handler) {
                             // The fixture keeps ownership of the session; the handler gets only a
                             // plain pointer.
                             sessionB = std::make_unique<kvp::NearbySession>(kvp::NearbyPeerID("B"),
                                                                             settings);
                             // Drops each received copy, so that 200 MB files do not pile up over
                             // the iterations.
                             QObject::connect(sessionB.get(), &kvp::NearbySession::resourceFinished,
                                              [](const QString&, const QString& path,
                                                 const QString&) { QFile::remove(path); });
                             handler(true, sessionB.get());
                           });
          advertiser->startAdvertisingPeer();
        },
        Qt::BlockingQueuedConnection);
    browser = std::make_unique<kvp::NearbyServiceBrowser>(kvp::NearbyPeerID("A"), directoryA.get(),
                                                          a, &trustA, settings);
    QObject::connect(
        browser.get(), &kvp::NearbyServiceBrowser::foundPeer,
        [this](const kvp::NearbyPeerID&, const QMap<QString, QString>&) { found = true; });
    browser->startBrowsingForPeers();
    // Inviting B makes sense only once A has seen it. The results of both waits are not kept; the
    // benchmark checks the session's state itself.
    runUntil([this] { return found; });
    sessionA = std::make_unique<kvp::NearbySession>(kvp::NearbyPeerID("A"), settings);
    browser->invitePeerToSessionWithContextTimeout(kvp::NearbyPeerID("B"), sessionA.get(), "d_sess",
                                                   15);
    runUntil([this] { return sessionA->state() == kvp::NearbySession::Connected; });
  }
};

// Made at the first benchmark, ended by main while the application object still exists.
std::unique_ptr<Fixture>& sharedFixture() {
  static std::unique_ptr<Fixture> shared;
  return shared;
}

Fixture& fixture() {
  if (!sharedFixture()) sharedFixture() = std::make_unique<Fixture>();
  return *sharedFixture();
}

void BM_Resource200MB_Ours(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.sessionA->state() != kvp::NearbySession::Connected) {
    state.SkipWithError("no session");
    return;
  }
  QString received;
  QObject::connect(
      f.sessionB.get(), &kvp::NearbySession::resourceFinished,
      [&received](const QString&, const QString& path, const QString&) { received = path; });
  for (auto _ : state) {
    // "pending" marks a transfer without an answer yet. The callback replaces it: an empty string
    // means sent, other text is an error.
    QString error = "pending";
    f.sessionA->sendResource(f.file, "store.kvcryptdata",
                             [&error](const QString& result) { error = result; });
    if (!runUntil([&] { return error != "pending"; }) || !error.isEmpty()) {
      state.SkipWithError("not sent");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
// The part after the last slash is what RatioReporter pairs up. Wall time is used because much of
// the work happens outside the main thread, whose CPU time would miss it.
BENCHMARK(BM_Resource200MB_Ours)
    ->Name("Resource200MB/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_Resource200MB_OpenSSL(benchmark::State& state) {
  Fixture& f = fixture();
  const QString cert = f.folder.filePath("server.pem");
  const QString key = f.folder.filePath("server.key");
  QFile c(cert), k(key);
  c.open(QIODevice::WriteOnly);
  c.write(f.b.certificatePem());
  c.close();
  k.open(QIODevice::WriteOnly);
  k.write(f.b.privateKeyPem());
  k.close();
  // Gives a port from 20000 to 39999 that depends on the process: ID 45123 gives 25123. All
  // iterations share it.
  const int port = 20000 + int(QCoreApplication::applicationPid() % 20000);
  for (auto _ : state) {
    state.PauseTiming();
    // A probe would count as the one accepted connection: the server gets time to listen.
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    // With "-naccept 1" the server exits after one connection, which ends the wait below and frees
    // the port for the next iteration.
    server.start("openssl", {"s_server", "-accept", QString::number(port), "-tls1_3", "-cert", cert,
                             "-key", key, "-naccept", "1", "-quiet"});
    server.waitForStarted();
    // `waitForStarted` tells only that the process runs, not that it is listening yet.
    QThread::msleep(500);
    QProcess client;
    // s_client sends its standard input; with "-no_ign_eof" it ends when the file does.
    client.setStandardInputFile(f.file);
    client.setStandardOutputFile(QProcess::nullDevice());
    // The client's start and its handshake are timed; the server's start is not.
    state.ResumeTiming();
    client.start("openssl", {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port),
                             "-tls1_3", "-no_ign_eof", "-brief"});
    client.waitForFinished(120000);
    // Waiting for the server too keeps the clock running until the receiving side has ended.
    server.waitForFinished(120000);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Resource200MB_OpenSSL)
    ->Name("Resource200MB/OpenSSL")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The benchmarks' own settings and keychain, never the user's.
  static QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QCoreApplication app(argc, argv);
  // The baseline must equal the ending of the benchmark's name, "Resource200MB/OpenSSL", or no
  // ratio is printed.
  const int status = kvbench::runWithRatios(argc, argv, "OpenSSL");
  // Left to static destruction, the fixture would outlive `app`, which is local to `main`.
  sharedFixture().reset();
  return status;
}
