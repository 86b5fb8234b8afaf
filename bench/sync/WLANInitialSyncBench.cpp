// An initial sync of a package with a 60 MB store and 2,000 images of 20 kB between two devices
// over 127.0.0.1 (two WLAN managers, each on its own thread, with their sync managers and the
// paired TLS session), beside `tar -c | openssl s_client` into `openssl s_server | tar -x`
// moving the same package in the same run. Goal: ours / OpenSSL at most 2. What a user with many
// attachments feels is the cost of each file, so the images outnumber the store's bytes.
//
// Ours is timed from the start of the handshake until every file has been sent and acknowledged
// (the initiating device's window shows the end); the counter "whole_s" adds the second the
// window shows the end, the peer's take-over of the package and the end of the session.
#include "BenchRatioReporter.h"
#include "KvCWLANManager.h"
#include "KvCWLANMessageObject.h"
#include "KvCWiFiSyncManager.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

using Message = KvCWLANMessageObject;

constexpr qint64 kStoreBytes = 60LL * 1024 * 1024;
constexpr int kImages = 2000;
constexpr qsizetype kImageBytes = 20 * 1024;
const QString kIdentifier = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
const QString kPackageName = QStringLiteral("ID1 - Bench.kvdb");

// Sleeps until an event comes (a short timer wakes it for the other threads' work): a loop that
// spins would take a core from the devices it measures.
bool runUntil(const std::function<bool()>& condition, int seconds = 300) {
  QElapsedTimer timer;
  timer.start();
  QTimer wake;
  wake.start(2);
  while (!condition()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray noise(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 x = seed * 2654435761u + 1;
  for (qsizetype i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = char(x);
  }
  return bytes;
}

// Files below `folder` and their bytes in all.
std::pair<int, qint64> filesAndBytes(const QString& folder) {
  int files = 0;
  qint64 bytes = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++files;
    bytes += it.fileInfo().size();
  }
  return {files, bytes};
}

// The initiating device's merge window: it only notes that the transfer reached its end.
class ProgressWindow : public KvDatabaseMergeGuiCtrlProtocol {
 public:
  bool ended = false;
  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface*) override {}
  void setMergeManagerReferenceToNil() override {}
  void closeMergeGuiAndFinish() override {}
  void updateProgress(float progress) override { ended = ended || progress >= 1.0f; }
  void updateProgressInfo(const QString&) override {}
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>&) override {}
};

struct Fixture {
  QTemporaryDir folder;
  QString package;
  std::shared_ptr<ProgressWindow> window = std::make_shared<ProgressWindow>();
  std::unique_ptr<synctest::WLANDevice> a, b;
  std::shared_ptr<KvCWLANPeerObject> ben;
  QUrl database;
  int files = 0;
  qint64 bytes = 0;
  QString failure;

  QString path(const QString& relative) const { return folder.filePath(relative); }
  QDir bDatabases() const { return QDir(path("b/Kavaro4")); }

  Fixture() {
    package = path("a/Kavaro4/" + kPackageName);
    QDir().mkpath(package);
    writeBytes(QDir(package).filePath("store.kvcryptdata"), noise(kStoreBytes, 7));
    QDir().mkpath(QDir(package).filePath("Encrypted"));
    writeBytes(QDir(package).filePath("Encrypted/temp.kvk"), noise(4096, 9));
    const QUrl url = QUrl::fromLocalFile(package);
    // The images of contacts, accounts and categories, as a household database holds them.
    const struct {
      quint64 type;
      int count;
    } kinds[] = {{Message::kResourceContactImages, 1000},
                 {Message::kResourceAccountImages, 500},
                 {Message::kResourceCategoryImages, kImages - 1500}};
    int made = 0;
    for (const auto& kind : kinds) {
      const QDir images(KvCWiFiSyncManager::resourceFolderURLForDatabaseAtURL(
                            url, kind.type, Message::kCryptEncrypted, true)
                            .toLocalFile());
      for (int i = 0; i < kind.count; ++i, ++made)
        writeBytes(images.filePath(QStringLiteral("image-%1.crypt").arg(made)),
                   noise(kImageBytes, quint32(made + 100)));
    }

    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, "WiFiSyncActiveKey");
    KvCWLANManager::Setup::SyncHooks hooks;
    // A device that can merge carries the run past the preparation; an initial sync merges
    // nothing.
    hooks.newDatabaseMergeManager = [](const QUrl&, const QUrl&) {
      return std::shared_ptr<KvCDatabaseMergeEngineInterface>();
    };
    KvCWLANManager::Setup::SyncHooks aHooks = hooks;
    aHooks.createNewMergeDatabaseGuiCtrl = [window = window] {
      return std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol>(window);
    };
    const QString directory = path("directory.json");
    a = std::make_unique<synctest::WLANDevice>("Anna", directory, path("a/TempSync/Received"), 0,
                                               20000, aHooks);
    b = std::make_unique<synctest::WLANDevice>("Ben", directory, path("b/TempSync/Received"), 0,
                                               20000, hooks);
    database = a->addDatabase(package, kIdentifier, false);
    if (!runUntil([&] { return (ben = a->peerNamed("Ben")) && b->peerNamed("Anna"); }, 30)) {
      failure = "the devices did not find each other";
      return;
    }
    // The first run pairs the devices and Ben's user allows them for good.
    if (!runOnce(true)) return;
    std::tie(files, bytes) = filesAndBytes(package);
    if (!receivedWhole()) {
      failure = "the package did not arrive whole";
      return;
    }
    clearReceived();
  }

  // Ben holds one package with the files and bytes of Anna's.
  bool receivedWhole() const {
    const auto received = bDatabases().entryList({"*.kvdb"}, QDir::Dirs);
    return received.size() == 1 &&
           filesAndBytes(bDatabases().filePath(received[0])) == filesAndBytes(package);
  }

  void clearReceived() {
    for (const QString& name : bDatabases().entryList({"*.kvdb"}, QDir::Dirs))
      QDir(bDatabases().filePath(name)).removeRecursively();
  }

  // One initial sync; `transfer` gets the time until the window showed the end, `whole` until
  // both devices are idle again with the package in Ben's databases.
  bool runOnce(bool firstTime, qint64* transferNs = nullptr, qint64* wholeNs = nullptr) {
    window->ended = false;
    QElapsedTimer timer;
    timer.start();
    a->manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, database);
    if (firstTime) {
      if (!runUntil([&] { return b->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }, 30)) {
        failure = "Ben was not asked";
        return false;
      }
      synctest::WLANTestHost::press(b->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                                    "_WLAN_ALWAYS_ALLOW_SYNC_TITLE");
    }
    if (!runUntil([&] { return window->ended; })) {
      failure = QString::fromStdString("the transfer did not end: " + a->host.seen() + " / " +
                                       b->host.seen());
      return false;
    }
    if (transferNs) *transferNs = timer.nsecsElapsed();
    const bool idle = runUntil([&] {
      return !bDatabases().entryList({"*.kvdb"}, QDir::Dirs).isEmpty() &&
             a->manager->canSynchronize() && b->manager->canSynchronize() &&
             a->manager->databaseURLToSynchronize().isEmpty() &&
             b->manager->databaseURLToSynchronize().isEmpty();
    });
    if (wholeNs) *wholeNs = timer.nsecsElapsed();
    if (!idle) {
      failure =
          QString::fromStdString("the run did not end: " + a->host.seen() + " / " + b->host.seen());
      return false;
    }
    return true;
  }
};

// Made at the first benchmark; ended while the application object still exists.
std::unique_ptr<Fixture>& sharedFixture() {
  static std::unique_ptr<Fixture> shared;
  return shared;
}

Fixture& fixture() {
  if (!sharedFixture()) {
    sharedFixture() = std::make_unique<Fixture>();
    qAddPostRoutine([] { sharedFixture().reset(); });
  }
  return *sharedFixture();
}

void BM_InitialSync_Ours(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.failure.isEmpty()) {
    state.SkipWithError(f.failure.toStdString().c_str());
    return;
  }
  double whole = 0;
  for (auto _ : state) {
    qint64 transfer = 0;
    qint64 all = 0;
    if (!f.runOnce(false, &transfer, &all)) {
      state.SkipWithError(f.failure.toStdString().c_str());
      return;
    }
    state.SetIterationTime(double(transfer) / 1e9);
    whole += double(all) / 1e9;
    if (!f.receivedWhole()) {
      state.SkipWithError("the package did not arrive whole");
      return;
    }
    f.clearReceived();
  }
  state.counters["whole_s"] = whole / double(state.iterations());
  state.counters["files"] = f.files;
  state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_InitialSync_Ours)
    ->Name("InitialSync60MB2000Images/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_InitialSync_OpenSSL(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.failure.isEmpty()) {
    state.SkipWithError(f.failure.toStdString().c_str());
    return;
  }
  const QString cert = f.path("server.pem");
  const QString key = f.path("server.key");
  const kvp::NearbyIdentity identity = *kvp::NearbyIdentity::generate("Ben");
  writeBytes(cert, identity.certificatePem());
  writeBytes(key, identity.privateKeyPem());
  const QString target = f.path("extracted");
  const int port = 20000 + int((QCoreApplication::applicationPid() + 7) % 20000);
  const auto quoted = [](const QString& text) {
    return QStringLiteral("'") + QString(text).replace("'", "'\\''") + QStringLiteral("'");
  };
  for (auto _ : state) {
    // Each sync adds the peer's database to the package's sync metadata.
    const auto expected = filesAndBytes(f.package);
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start("sh", {"-c", QStringLiteral("openssl s_server -accept %1 -tls1_3 -cert %2 -key "
                                             "%3 -naccept 1 -quiet | tar -x -C %4")
                                  .arg(port)
                                  .arg(quoted(cert), quoted(key), quoted(target))});
    server.waitForStarted();
    // A probe would count as the one accepted connection: the server gets time to listen.
    QThread::msleep(500);
    QElapsedTimer timer;
    timer.start();
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start("sh", {"-c", QStringLiteral("tar -c -C %1 %2 | openssl s_client -connect "
                                             "127.0.0.1:%3 -tls1_3 -quiet -no_ign_eof -nocommands")
                                  .arg(quoted(QFileInfo(f.package).path()), quoted(kPackageName))
                                  .arg(port)});
    client.waitForFinished(300000);
    server.waitForFinished(300000);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (filesAndBytes(QDir(target).filePath(kPackageName)) != expected) {
      state.SkipWithError("openssl did not move the whole package");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
}
BENCHMARK(BM_InitialSync_OpenSSL)
    ->Name("InitialSync60MB2000Images/OpenSSL")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

}  // namespace
