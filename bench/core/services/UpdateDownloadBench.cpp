// Downloading and checking a 100 MB update archive over 127.0.0.1 (goal: within 1.5 times a bare
// QNetworkAccessManager GET written into a QFile followed by a SHA-256 of that file, same run
// and same server).
#include "BRXPCAutoUpdateDownloader.h"
#include "KvCTransportSettings.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <memory>

namespace {

// A whole number of the 1 MiB blocks written below, so the loop ends at exactly 104857600 bytes.
// The downloader is told this same size.
constexpr qint64 kArchiveBytes = 100 * 1024 * 1024;

// The archive, the test authority's certificates and the server, made once.
struct DownloadWorld {
  QTemporaryDir dir;
  QProcess server;
  QByteArray sha256;
  QUrl url;
  KvCTransportSettings transport;
  bool ready = false;

  // Each step that fails leaves the constructor early with ready still false, and both benchmarks
  // then skip with an error instead of timing a broken set-up.
  DownloadWorld() {
    const QString archive = dir.filePath(QStringLiteral("archive.tar.gz"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly)) return;
    // The block may start uninitialised because fillRange overwrites all of it: 1048576 bytes are
    // 262144 words of four bytes.
    QByteArray block(1 << 20, Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QRandomGenerator random(117);
    for (qint64 written = 0; written < kArchiveBytes; written += block.size()) {
      random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      file.write(block);
      // The hash is built from the same blocks that go to the file, so the archive need not be
      // read again.
      hash.addData(block);
    }
    // Closing flushes the last bytes, so the server finds the complete archive.
    file.close();
    sha256 = hash.result();
    const QString certs = dir.filePath(QStringLiteral("certs"));
    // The script path is relative, so a start outside the source root fails here.
    if (QProcess::execute(QStringLiteral("/bin/bash"),
                          {QStringLiteral("tests/support/make_test_certs.sh"), certs}) != 0)
      return;
    server.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("bench/core/services/update_file_server.py"),
         certs + QStringLiteral("/server.pem"), certs + QStringLiteral("/server.key"), archive});
    // The server prints its port as its first line of output. Waiting for that line also makes
    // sure that the port is known before a URL is built.
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000)) return;
    const int port = server.readLine().trimmed().toInt();
    url = QUrl(QStringLiteral("https://127.0.0.1:%1/archive.tar.gz").arg(port));
    // Both sides use this transport, which accepts only the authority made for this run.
    transport = KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(certs + QStringLiteral("/ca.pem")));
    // toInt gives 0 for a line that is not a number, so an error text in place of the port leaves
    // the world not ready.
    ready = port > 0;
  }
  ~DownloadWorld() {
    // Waits for the killed process to end before the members are destroyed, among them the folder
    // with the files it serves.
    server.kill();
    server.waitForFinished(5000);
  }
};
// Held in a global pointer so that it can be released on request while the application object
// still lives, and not only at program exit.
std::unique_ptr<DownloadWorld> theWorld;
DownloadWorld* sharedWorld() {
  // Built on first use, so a run whose filter leaves out both downloads starts no server. A world
  // that failed is kept and not tried again.
  if (!theWorld) theWorld = std::make_unique<DownloadWorld>();
  return theWorld.get();
}

// Runs an event loop until the downloader reports back. On failure ok stays false, which is how
// the benchmark tells the two endings apart.
struct Waiter : BRXPCAutoUpdateDownloaderDelegate {
  QEventLoop loop;
  bool ok = false;
  void downloadDone(const QString&) override {
    ok = true;
    loop.quit();
  }
  void downloadFailed(const kvp::SystemError&) override { loop.quit(); }
};

void BM_DownloadAndVerify(benchmark::State& state) {
  DownloadWorld* world = sharedWorld();
  if (!world->ready) return state.SkipWithError("no server");
  for (auto _ : state) {
    QTemporaryDir folder;
    Waiter waiter;
    // The waiter is declared before the downloader and so outlives it as its delegate. The folder
    // is new in each iteration, so no earlier download can be reused.
    BRXPCAutoUpdateDownloader downloader(
        world->url.toString(), {world->sha256, kArchiveBytes, "archive.tar.gz"},
        QStringLiteral("127.0.0.1"), world->transport, folder.filePath(QStringLiteral("Updates")));
    downloader.setDelegate(&waiter);
    downloader.startDownload();
    // quit has no effect on a loop that is not yet running, so this relies on the result arriving
    // after startDownload has returned.
    waiter.loop.exec();
    if (!waiter.ok) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

void BM_GetIntoFileThenHash(benchmark::State& state) {
  DownloadWorld* world = sharedWorld();
  if (!world->ready) return state.SkipWithError("no server");
  for (auto _ : state) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("archive.tar.gz")));
    file.open(QIODevice::WriteOnly);
    // A new manager in each iteration means a new connection, so connecting and the TLS handshake
    // count every time.
    QNetworkAccessManager manager;
    QNetworkRequest request(world->url);
    world->transport.applyToRequest(request);
    QNetworkReply* reply = manager.get(request);  // owned by the manager
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, [&] {
      // Picks up whatever is still buffered when the reply finishes, so the end of the archive is
      // not lost.
      file.write(reply->readAll());
      loop.quit();
    });
    loop.exec();
    // Closing writes out buffered data, and reopening for reading starts at the first byte, so the
    // hash covers the file as stored.
    file.close();
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    // The reply's error is not looked at separately: a failed or shortened transfer gives a
    // different hash and ends here.
    if (hash.result() != world->sha256) return state.SkipWithError("damaged");
  }
  state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

}  // namespace

// Registers the pair; the returned call stops the server (before the application object goes).
std::function<void()> registerUpdateDownloadBenchmarks() {
  // Real time is used because much of a download is spent waiting, which CPU time would leave out.
  // Three fixed iterations keep the run at 300 MB for each side.
  benchmark::RegisterBenchmark("Download100MB_vs_GetAndHash/Ours", BM_DownloadAndVerify)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("Download100MB_vs_GetAndHash/Baseline", BM_GetIntoFileThenHash)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  // Does nothing if no benchmark has built the world.
  return [] { theWorld.reset(); };
}
