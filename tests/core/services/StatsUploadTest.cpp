/*
 * Sends real archives and first-launch notices to one local https server and compares what it
 * received with what stays on disk and in the preferences. A test sets the routes it needs, starts
 * a pass or a run, waits for the callback or the request, and then reads the server's log. The
 * server, the services configuration and the first-launch settings are shared by the whole
 * process, so the fixtures clear the log, reset the configuration and use a fresh preference key
 * for each test.
 */
#include "BreloraFirstLaunchNotification.h"
#include "BreloraStats.h"
#include "BreloraStatsSendingManager.h"
#include "KvMakerRequest.h"
#include "MakerTestServer.h"
#include "ServicesTestSupport.h"
#include "TestEnvironment.h"

#include "UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QOperatingSystemVersion>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kvtest::StatsSandbox;

namespace {

// One server for the whole program: its start is most of a test's time.
MakerTestServer& server() {
  // Started on first use and ended with the program; its log and routes carry over between tests.
  static MakerTestServer shared;
  return shared;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The archive checked by python3's zipfile and by `unzip -t`: {"names": [...], "ok": bool}.
QJsonObject checkArchive(const QByteArray& bytes, const QString& folder) {
  // Callers pass the server's folder, not the statistics folder, where this copy would count as a
  // leftover archive.
  const QString path = QDir(folder).filePath(QStringLiteral("received.zip"));
  writeFile(path, bytes);
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
  // A missing unzip program fails the wait and so counts as a bad archive.
  const bool unzipOk = unzip.waitForFinished(10000) && unzip.exitCode() == 0;
  const QByteArray out = kvtest::runPython(QStringLiteral(R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({'names': z.namelist(), 'ok': z.testzip() is None,
                  'contents': [z.read(n).decode() for n in z.namelist()]}))
)"),
                                           {path});
  // If python3 can't open the archive, the output is no JSON and the result holds only "unzip", so
  // a check of "ok" or "names" fails.
  QJsonObject result = QJsonDocument::fromJson(out).object();
  result.insert("unzip", unzipOk);
  return result;
}

class StatsUpload : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works against a server that
  // didn't start.
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    server().clearRequests();
    ASSERT_TRUE(folder.isValid());
  }
  void TearDown() override { KvMakerServicesConfig::resetCurrent(); }
  void configure() {
    KvMakerServicesConfig config;
    config.setStatisticsURL(server().baseURL());
    // The server's certificate comes from the test authority, so uploads need its transport
    // settings to be accepted.
    config.setTransportSettings(server().transport());
    KvMakerServicesConfig::setCurrent(config);
  }
  QString statFile(const QString& name, const QByteArray& text) {
    const QString path = folder.filePath(name);
    writeFile(path, text);
    return path;
  }
  QStringList archives() const {
    return BreloraStatsSendingManager::archivePathsInFolder(folder.path());
  }

  QTemporaryDir folder;
};

}  // namespace

TEST_F(StatsUpload, APassPacksTheFilesIntoOneArchiveAndOnlyAnExactOKDeletesIt) {
  configure();
  // Only status 200 with exactly the two letters OK counts as received. A trailing line feed or
  // lower case keeps the archive for a later pass.
  const struct {
    const char* name;
    int status;
    QByteArray body;
    bool deleted;
  } cases[] = {
      {"OK", 200, "OK", true},
      {"OK and a line feed", 200, "OK\n", false},
      {"lower case", 200, "ok", false},
      {"server error", 500, "Internal error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    server().route("/userstats.php", c.status, c.body);
    // An archive kept by the previous case would be uploaded again with this pass and break the
    // count of one request.
    for (const QString& old : archives()) QFile::remove(old);
    const QStringList files = {statFile("A.stat.csv", "crashed,Y\n"),
                               statFile("B.stat.csv", "crashed,N\n"),
                               statFile("C.stat.csv", "id,x\n")};
    int ended = 0;
    BreloraStatsSendingManager manager([&ended] { ++ended; });
    ASSERT_TRUE(manager.startSendingFilesStatsFolderURL(files, folder.path()));
    // The refused second call must not end or restart the running pass, which is why the callback
    // is still expected exactly once.
    EXPECT_FALSE(manager.startSendingFilesStatsFolderURL(files, folder.path()))
        << "one pass at a time";
    ASSERT_TRUE(kvtest::waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(manager.isSending());
    // The files go in every case, even when the upload is refused, because their contents then
    // live on in the archive that was kept.
    for (const QString& file : files) EXPECT_FALSE(QFile::exists(file)) << "packed files go";

    const QList<MakerTestServer::Request> requests = server().requests();
    ASSERT_EQ(requests.size(), 1);
    const MakerTestServer::Request& upload = requests.first();
    EXPECT_EQ(upload.method, "POST");
    const QString name = upload.path.section(QStringLiteral("filename="), 1);
    // Rebuilding the whole path from the name proves that nothing else is in the query. Without
    // "filename=" the name is empty and the next check fails.
    EXPECT_EQ(upload.path, "/userstats.php?filename=" + name);
    EXPECT_TRUE(name.endsWith(QLatin1String(".zip")));
    EXPECT_EQ(upload.header("Content-Type"), "application/zip");
    EXPECT_EQ(upload.header("Content-Length").toInt(), upload.body.size());
    const QJsonObject archive = checkArchive(upload.body, server().folder());
    EXPECT_TRUE(archive.value("ok").toBool());
    EXPECT_TRUE(archive.value("unzip").toBool());
    // The entries carry bare file names without a folder, in the order the files were passed.
    EXPECT_EQ(archive.value("names").toVariant().toStringList(),
              QStringList({"A.stat.csv", "B.stat.csv", "C.stat.csv"}));
    EXPECT_EQ(archive.value("contents").toVariant().toStringList(),
              QStringList({"crashed,Y\n", "crashed,N\n", "id,x\n"}));
    // The name sent in the query is also the archive's name on disk, so it tells which file must
    // be gone or kept.
    EXPECT_EQ(QFile::exists(folder.filePath(name)), !c.deleted);
  }
}

TEST_F(StatsUpload, LeftoverArchivesGoWithTheNextPassAndATimeOutKeepsThem) {
  configure();
  // The held-back answer makes the 500 ms bound below expire.
  server().route("/userstats.php", 200, "busy", /*hang=*/true);
  int ended = 0;
  BreloraStatsSendingManager manager([&ended] { ++ended; });
  manager.setUploadTimeoutMs(500);
  ASSERT_TRUE(
      manager.startSendingFilesStatsFolderURL({statFile("A.stat.csv", "a,1\n")}, folder.path()));
  // The callback also fires for a pass that failed; it reports the end, not success.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ended == 1; }));
  ASSERT_EQ(archives().size(), 1) << "a timed-out upload keeps its archive";
  // A copy of the kept archive makes a second leftover, so the next pass has two old archives and
  // one new one to send, three requests in all.
  writeFile(folder.filePath("left.zip"), fileBytes(archives().first()));

  // Clearing the log drops the timed-out request, which would otherwise be counted as a fourth.
  server().clearRequests();
  server().route("/userstats.php", 200, "OK");
  // The pass that must succeed has a bound that only guards against a hang: the short one above
  // fired on a busy machine before the answering server got its turn.
  manager.setUploadTimeoutMs(60000);
  ASSERT_TRUE(
      manager.startSendingFilesStatsFolderURL({statFile("B.stat.csv", "b,2\n")}, folder.path()));
  // The same manager counts on, so the second pass ends at 2.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ended == 2; }));
  EXPECT_EQ(server().requests().size(), 3) << "two leftovers and the new archive";
  EXPECT_TRUE(archives().isEmpty());
}

TEST_F(StatsUpload, StoppingDuringPackingLeavesNoArchiveAndKeepsEveryFile) {
  configure();
  // Atomic because the hook runs on the packing thread while the test waits for it and releases it
  // from this one.
  std::atomic<bool> reached{false};
  std::atomic<bool> release{false};
  int ended = 0;
  BreloraStatsSendingManager manager([&ended] { ++ended; });
  // The hook holds the packing at index 1, the second of two files, so that stop() arrives in the
  // middle of an unfinished archive.
  manager.setBeforeFileHookForTesting([&](int index) {
    if (index != 1) return;
    reached = true;
    while (!release) std::this_thread::yield();
  });
  const QStringList files = {statFile("A.stat.csv", "a,1\n"), statFile("B.stat.csv", "b,2\n")};
  ASSERT_TRUE(manager.startSendingFilesStatsFolderURL(files, folder.path()));
  ASSERT_TRUE(kvtest::waitUntil([&] { return reached.load(); }));
  // stop() has to return while the packer is still held: release is only set afterwards, so a stop
  // that waited for the packer would hang here.
  manager.stop();
  EXPECT_FALSE(manager.isSending());
  release = true;
  // isSending() is false right after the stop, but packing lasts until the worker is done. The
  // hook refers to locals of this test, so it must have finished before they go.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !manager.isPacking(); }));
  // Waits out 100 ms in which a late archive, upload or callback could still appear.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(archives().isEmpty());
  for (const QString& file : files) EXPECT_TRUE(QFile::exists(file));
  EXPECT_TRUE(server().requests().isEmpty());
  EXPECT_EQ(ended, 0) << "stop ended the pass itself";
}

TEST_F(StatsUpload, TheCollectorRecordsTheEndOfAPassAsSent) {
  // The sandbox installs the configuration itself, so configure() is not needed here.
  StatsSandbox box(server().baseURL(), server().transport());
  server().route("/userstats.php", 200, "OK");
  ASSERT_NE(box.create(), nullptr);
  box.stats->setCollectingStatsAllowed(true);
  box.stats->appWillTerminate();  // a finished file
  box.stats.reset();
  ASSERT_NE(box.create(), nullptr);  // the next launch sends it (never sent before)
  // The date is absent from the new configuration, so a valid one can only come from the pass.
  // Waiting for it also ensures that the upload has been answered before the log and the folder
  // are read.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return box.stats->configDict().value("sent").toDateTime().isValid(); }));
  ASSERT_EQ(server().requests().size(), 1);
  const QJsonObject archive = checkArchive(server().requests().first().body, server().folder());
  ASSERT_EQ(archive.value("names").toArray().size(), 1);
  // The packed file is the one the first launch finished properly, hence N and not the Y of a
  // running file.
  EXPECT_TRUE(archive.value("contents").toArray().first().toString().contains("crashed,N\n"));
  EXPECT_EQ(box.files("*.stat.csv").size(), 1) << "only the running file is left";
  EXPECT_TRUE(box.files("*.zip").isEmpty());
}

TEST(MakerRequest, OnlyHttpsWithATrustedCertificateAndNoRedirect) {
  ASSERT_TRUE(server().ready());
  server().clearRequests();
  server().route("/moved", 302, "elsewhere");
  server().route("/big", 200, QByteArray(2048, 'x'));
  QObject context;
  struct Case {
    const char* name;
    QUrl url;
    KvCTransportSettings transport;
    qint64 limit;
    bool completed;
    int status;
    int requestsSeen;
  };
  // Only the scheme changes; host and port stay those of the running server, so a request sent by
  // mistake would reach it.
  QUrl http = server().baseURL();
  http.setScheme(QStringLiteral("http"));
  // A refused scheme or certificate fails before the server sees a request. The 2048-byte reply
  // passes a limit of 4096, but with 1024 the request is logged and still fails with status 0. A
  // 302 counts as completed and is handed over as it is.
  const Case cases[] = {
      {"plain http is refused unsent", http.resolved(QUrl("/big")), server().transport(), 4096,
       false, 0, 0},
      {"a certificate the system does not trust", server().baseURL().resolved(QUrl("/big")),
       KvCTransportSettings(), 4096, false, 0, 0},
      {"a redirect is the answer", server().baseURL().resolved(QUrl("/moved")),
       server().transport(), 4096, true, 302, 1},
      {"a reply above the limit fails", server().baseURL().resolved(QUrl("/big")),
       server().transport(), 1024, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    // Empty until the callback runs, so a request that fails can be told from one that never
    // answers.
    std::optional<KvMakerRequest::Result> result;
    KvMakerRequest::start(
        "GET", c.url, {}, {}, c.transport, 5000,
        [&result](const KvMakerRequest::Result& r) { result = r; }, &context, c.limit);
    ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->completed, c.completed);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(server().requests().size(), c.requestsSeen);
  }
}

// ---- First launch.

class FirstLaunch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    server().clearRequests();
    // The number gives each test its own preference key, so a delivery recorded by one can't
    // silence the notice of another.
    static int run = 0;
    key = QStringLiteral("FirstLaunchTest%1").arg(++run);
    BreloraFirstLaunchNotification::setIdentifierForFirstLaunchCheck(QStringLiteral("Kavaro"));
    BreloraFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(key);
  }
  // The preferences lie outside the sandbox's temporary folder, so the key has to be removed by
  // hand.
  void TearDown() override { kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key); }
  void configure(bool statistics, bool firstLaunch) {
    box = std::make_unique<StatsSandbox>(statistics ? server().baseURL() : QUrl(),
                                         server().transport());
    // The sandbox's constructor has replaced the whole configuration, so the first-launch address
    // is added to a copy of the current one afterwards.
    KvMakerServicesConfig config = KvMakerServicesConfig::current();
    if (firstLaunch) config.setFirstLaunchURL(server().baseURL());
    KvMakerServicesConfig::setCurrent(config);
    ASSERT_NE(box->create(), nullptr);
  }
  int noticesSeen() const {
    int seen = 0;
    // Statistics uploads can reach the same server, so only paths of the notice are counted.
    for (const auto& request : server().requests())
      if (request.path.startsWith(QLatin1String("/firstlaunch.php"))) ++seen;
    return seen;
  }
  // Waits out 300 ms. Use it before checking that nothing more was sent, or to let a reply already
  // on its way be handled.
  void settle() {
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
  }

  QString key;
  std::unique_ptr<StatsSandbox> box;
};

TEST_F(FirstLaunch, NothingGoesOutWithoutConsentOrAddress) {
  server().route("/firstlaunch.php", 204, "");
  configure(true, true);  // no consent
  BreloraFirstLaunchNotification::sharedFirstLaunch().checkFirstLaunch();
  settle();
  EXPECT_EQ(noticesSeen(), 0);
  // The old sandbox has to go first. Assigning a new one over it would destroy it only after the
  // new configuration is installed, and its destructor would reset that.
  box.reset();
  configure(true, false);  // consent, no first-launch address
  box->stats->setCollectingStatsAllowed(true);
  BreloraFirstLaunchNotification::sharedFirstLaunch().checkFirstLaunch();
  settle();
  EXPECT_EQ(noticesSeen(), 0);
  // A check that sent nothing must not mark the notice as delivered, or it would never go out once
  // an address is there.
  EXPECT_FALSE(kvp::UserDefaults::standardUserDefaults().boolForKey(key));
}

TEST_F(FirstLaunch, ConsentSendsItOnceAndOnlyASuccessRecordsIt) {
  server().route("/firstlaunch.php", 500, "error page");
  configure(true, true);
  box->stats->setCollectingStatsAllowed(true);  // the run it starts sends the notice
  ASSERT_TRUE(kvtest::waitUntil([&] { return noticesSeen() == 1; }));
  // The server logs a request before the client has its answer, so the 500 needs time to be
  // handled before the preference is read.
  settle();
  EXPECT_FALSE(kvp::UserDefaults::standardUserDefaults().boolForKey(key)) << "500 is no delivery";
  const QString path = server().requests().last().path;
  // Unknown parts of the system version are reported as -1, which the notice sends as 0.
  const QString system =
      QString::asprintf("%d.%d.%d", std::max(0, QOperatingSystemVersion::current().majorVersion()),
                        std::max(0, QOperatingSystemVersion::current().minorVersion()),
                        std::max(0, QOperatingSystemVersion::current().microVersion()));
  EXPECT_TRUE(path.startsWith("/firstlaunch.php?product=Kavaro&version=")) << path.toStdString();
  EXPECT_TRUE(path.contains("&system=" + system + "&locale=")) << path.toStdString();
  EXPECT_EQ(server().requests().last().method, "GET");

  server().route("/firstlaunch.php", 204, "");
  // The collector goes but the sandbox stays, and with it the stored consent, so creating again
  // starts a run that repeats the undelivered notice.
  box->stats.reset();
  ASSERT_NE(box->create(), nullptr);  // the next launch: consent remembered, a run starts
  ASSERT_TRUE(kvtest::waitUntil([&] { return noticesSeen() == 2; }));
  // A second wait, because the request shows in the log before its 204 has been recorded as a
  // delivery.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return kvp::UserDefaults::standardUserDefaults().boolForKey(key); }));
  // A third launch starts a run and the check is also called directly; with the delivery recorded,
  // neither may send.
  box->stats.reset();
  ASSERT_NE(box->create(), nullptr);
  BreloraFirstLaunchNotification::sharedFirstLaunch().checkFirstLaunch();
  settle();
  EXPECT_EQ(noticesSeen(), 2) << "delivered once, never again";
}

TEST(FirstLaunchKey, AVersionIsAppendedToTheKey) {
  BreloraFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(QStringLiteral("Kavaro"));
  BreloraFirstLaunchNotification::setFirstLaunchVersion(5);
  EXPECT_EQ(BreloraFirstLaunchNotification::completeKeyForFirstLaunch(), "Kavaro5");
  // Zero means no suffix, so the key stays as it was set. It also clears the static version for
  // tests that run later.
  BreloraFirstLaunchNotification::setFirstLaunchVersion(0);
  EXPECT_EQ(BreloraFirstLaunchNotification::completeKeyForFirstLaunch(), "Kavaro");
}
