/*
 * Runs the updater end to end against a local test server, with a recorded fake window in place of
 * the real one. Scripts build and sign the replies; a test routes one to "/check", starts a check
 * and reads the outcome from the client delegate and the window. Later tests drive the downloader
 * alone, then through the updater, and the last ones examine which folder counts as a replaceable
 * installation. The server and the keys are shared by the whole run, so SetUp puts the
 * configuration, preferences and recorded requests into a known state before the updater is built.
 */
#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateClientDelegate.h"
#include "BRXPCAutoUpdateDownloader.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"
#include "MakerTestServer.h"
#include "ServicesTestSupport.h"
#include "TestEnvironment.h"

#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using ControlView = BRXPCAutoUpdateUserInterface::ControlView;

namespace {

// Built on first use and then shared, so requests recorded by one test would be seen by the next;
// SetUp clears them.
MakerTestServer& server() {
  static MakerTestServer shared;
  return shared;
}

// The test key pair, made once per run by the committed script.
struct TestKeys {
  QTemporaryDir dir;
  QByteArray publicKey;
  QString privateKey(const QString& name = QStringLiteral("main")) const {
    return dir.filePath(name + QStringLiteral("/key.pem"));
  }
  // The script path is relative, so the tests must be started from the folder that holds "tests".
  // Exit codes are not looked at here: if the main key was not made, publicKey is not 32 bytes
  // long and SetUp fails. The "other" pair exists to sign a reply with a key the configuration
  // does not hold.
  TestKeys() {
    for (const char* name : {"main", "other"}) {
      QProcess::execute(QStringLiteral("tests/core/services/make_campaign.sh"),
                        {QStringLiteral("key"), dir.filePath(QLatin1String(name))});
    }
    QFile file(dir.filePath(QStringLiteral("main/public.b64")));
    if (file.open(QIODevice::ReadOnly))
      publicKey = QByteArray::fromBase64(file.readAll().trimmed());
  }
};
TestKeys& keys() {
  static TestKeys shared;
  return shared;
}

// A reply of `offer` signed with `key` ("-": unsigned).
QByteArray signedReply(const QJsonObject& offer, const QString& key) {
  // The folder and the reply in it are removed on return, which is why the bytes are read into
  // memory first. A script that wrote no file gives an empty reply.
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("reply.plist"));
  QProcess::execute(
      QStringLiteral("tests/core/services/make_update_reply.sh"),
      {QString::fromUtf8(QJsonDocument(offer).toJson(QJsonDocument::Compact)), key, out});
  QFile file(out);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A reply whose payload is `payload` exactly, signed with `key`.
QByteArray signedRawReply(const QByteArray& payload, const QString& key) {
  // Unlike signedReply, which hands JSON to a script that builds the payload, this passes the
  // caller's bytes through a file, so a test can sign markup of a particular form.
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("payload.plist"));
  const QString out = dir.filePath(QStringLiteral("reply.plist"));
  QFile file(in);
  if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size()) return {};
  // Closing flushes the buffered payload to disk before the script opens the file.
  file.close();
  QProcess::execute(QStringLiteral("tests/core/services/make_campaign.sh"),
                    {QStringLiteral("sign"), key, in, out});
  QFile reply(out);
  return reply.open(QIODevice::ReadOnly) ? reply.readAll() : QByteArray();
}

// Gives 70000 + 7 = 70007 bytes, the same on every call, so that offer, server and comparison
// agree without sharing a variable.
QByteArray archiveBytes() { return QByteArray(70000, 'k') + "archive"; }

// Hash and size are computed from the archive and therefore match what the server delivers. Build
// 41 is one above the 40 set in SetUp, which makes the offer newer. The archive name carries
// "../../" on purpose: the download test expects the file directly in the cache folder.
QJsonObject newerOffer(const QByteArray& archive = archiveBytes()) {
  return {{"new_version_available", true},
          {"marketing_number", "4.1"},
          {"build_number", 41},
          {"changelog", "<h1>New</h1><p>Faster.</p>"},
          {"url", server().baseURL().toString() + "/download/kavaro-4.1.tar.gz"},
          {"sha256", QString::fromLatin1(
                         QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
          {"size", archive.size()},
          {"archiveName", "../../kavaro-4.1.tar.gz"}};
}

// The window as the updater drives it, recorded.
struct FakeWindow : BRXPCAutoUpdateUserInterface {
  bool loaded = false;
  // Set by a test before a check to make loadNib fail.
  bool failLoading = false;
  // Counts failed loads too, and shows whether a window was reused or loaded again.
  int loads = 0;
  bool shown = false;
  bool installOffered = false;
  ControlView view = ControlView::DownloadButtons;
  QString installed, offered, changes, html;
  QStringList alerts;
  // Here and in progress, -1 means that nothing has been reported since the last reset.
  qint64 expected = -1;
  double progress = -1;
  bool loadNib() override {
    ++loads;
    loaded = !failLoading;
    return loaded;
  }
  bool isLoaded() const override { return loaded; }
  // Only the two flags are cleared. Texts, html and alerts survive, so a test can still read them
  // after closing and must clear them itself before looking for new ones.
  void unloadNib() override { loaded = shown = false; }
  void localizeAndSetGUIElements(bool) override {}
  void changeControllerViewTo(ControlView v, double) override { view = v; }
  ControlView currentControlView() const override { return view; }
  void setVersionTexts(const QString& a, const QString& b, const QString& c) override {
    installed = a, offered = b, changes = c;
  }
  // Delivering the content counts as showing the window, just as showWindow does.
  void setWebViewContent(const QString& h) override {
    html = h;
    shown = true;
  }
  void showWindow() override { shown = true; }
  void setInstallOffered(bool on) override { installOffered = on; }
  void resetDownloadProgress() override { expected = -1, progress = -1; }
  void expectedFileSizeReceived(qint64 bytes) override { expected = bytes; }
  void takeProgress(double f) override { progress = f; }
  void setInstallIndicatorRunning(bool) override {}
  void requestAttention() override {}
  void showAlert(const QString& message, const QString&) override { alerts << message; }
};

struct Client : BRXPCAutoUpdateClientDelegate {
  // The tests expect 1 for a newer version, 0 for none and -1 for a reply that could not be used.
  QList<int> results;
  int ended = 0;
  void updateResult(int r) override { results << r; }
  void updateDidEnd() override { ++ended; }
};

class AutoUpdateTest : public ::testing::Test {
 protected:
  // The order matters: configuration, versions, window factory and preferences are in place before
  // the updater is created, because its constructor already asks the factory for a window.
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    // Stops here if the key script failed, rather than letting the signature tests fail for an
    // unclear reason.
    ASSERT_EQ(keys().publicKey.size(), 32);
    KvMakerServicesConfig config;
    config.setUpdateURL(server().baseURL());
    config.setMakerPublicKey(keys().publicKey);
    config.setTransportSettings(server().transport());
    KvMakerServicesConfig::setCurrent(config);
    // The running program passes for build 40 of version 4.0. These values decide what counts as
    // newer and reappear in the request and in the window's texts.
    qApp->setProperty("AppIdentifier", QStringLiteral("Kavaro"));
    qApp->setProperty("CFBundleVersion", QStringLiteral("40"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0"));
    // The updater owns the window, while the fixture keeps a plain pointer to look inside. That
    // pointer is valid only as long as the updater holds the window.
    BRXPCAutoUpdate::setUserInterfaceFactory([this](BRXPCAutoUpdate*) {
      auto window = std::make_unique<FakeWindow>();
      this->window = window.get();
      return window;
    });
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    // The preferences are shared across tests, so a leftover skipped build, channel choice or
    // language list would change the outcome of the next one.
    for (const char* key : {"DontCheckForUpdates", "acceptBetaUpdates", "acceptBreloraAlphaUpdates",
                            "acceptBreloraDeveloperUpdates", "autoUpdateSkipVersion",
                            "lastUpdateCheckDate", "AppleLanguages"})
      defaults.removeObjectForKey(QLatin1String(key));
    updater = std::make_unique<BRXPCAutoUpdate>();
    updater->setClientDelegate(&client);
    server().clearRequests();
  }
  // The updater goes first, while the client, the factory and the configuration it was built with
  // still exist.
  void TearDown() override {
    updater.reset();
    BRXPCAutoUpdate::setUserInterfaceFactory(nullptr);
    KvMakerServicesConfig::resetCurrent();
  }
  // Runs a check against `reply` until it is evaluated.
  void check(const QByteArray& reply, bool withDialog) {
    server().route("/check", 200, reply);
    // Counting from the present size lets a test call this several times, since results of earlier
    // checks stay in the list. A failed ASSERT leaves this helper only; the calling test goes on.
    const qsizetype before = client.results.size();
    updater->checkForUpdateWithDialog(withDialog);
    ASSERT_TRUE(kvtest::waitUntil([&] { return client.results.size() > before; }));
  }

  FakeWindow* window = nullptr;
  // Declared before the updater, so it also outlives it if members are destroyed without
  // TearDown's reset.
  Client client;
  std::unique_ptr<BRXPCAutoUpdate> updater;
};

// Covers the whole accepted path of a silent check: the window opens although no dialog was asked
// for, the check stays open for the user's decision, and the request is compared as a whole so
// that an additional key would fail the test.
TEST_F(AutoUpdateTest, ASignedOfferShowsTheWindowAndTheRequestHoldsFourKeys) {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringList{"de", "en"},
                                                            "AppleLanguages");
  check(signedReply(newerOffer(), keys().privateKey()), false);
  EXPECT_EQ(client.results, QList<int>{1});
  EXPECT_TRUE(window->loaded && window->shown);
  EXPECT_EQ(window->html, "<h1>New</h1><p>Faster.</p>");
  EXPECT_TRUE(window->offered.endsWith(" 4.1"));
  EXPECT_TRUE(window->installed.endsWith(" 4.0"));
  EXPECT_EQ(window->view, ControlView::DownloadButtons);
  EXPECT_TRUE(updater->isCheckRunning());  // the window's actions end it
  EXPECT_TRUE(
      kvp::UserDefaults::standardUserDefaults().hasStoredValueForKey("lastUpdateCheckDate"));

  const QList<MakerTestServer::Request> sent = server().requests();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/check");
  // Python's plistlib reads the body, so the format is judged by a parser other than the program's
  // own. Sorted keys give one fixed text to compare. The second "en" in the expected list is
  // appended to the stored languages "de" and "en".
  const QByteArray readBack = kvtest::runPython(
      "import plistlib, sys, json; d = plistlib.loads(open(sys.argv[1], 'rb').read());"
      "print(json.dumps(d, sort_keys=True))",
      {[&] {
        // The file object ends with the lambda, which flushes and closes it before Python opens
        // the path.
        const QString path = server().folder() + "/body.plist";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(sent[0].body);
        return path;
      }()});
  EXPECT_EQ(readBack.trimmed(), R"({"bundle_id": 40, "preferred_languages": ["de", "en", "en"], )"
                                R"("product_id": "Kavaro", "release_type": 40})");

  // Cancelling is what ends a check that waits at the window, and it unloads the window as well.
  updater->cancelAutoUpdate();
  EXPECT_FALSE(updater->isCheckRunning());
  EXPECT_FALSE(window->loaded);
}

// Whatever is wrong with the reply, the outcome must be the same: result -1, the connection alert,
// no window, and no stored check date. The signed cases show that a valid signature alone is not
// enough when the content has the wrong form.
TEST_F(AutoUpdateTest, UntrustedRepliesCountAsNoUpdateInformation) {
  QJsonObject noFlag = newerOffer();
  noFlag.remove("new_version_available");
  QJsonObject noHash = newerOffer();
  noHash.remove("sha256");
  // Starts as a valid reply; the search below steps over the six characters of "<data>" and any
  // line breaks or digits to the first letter.
  QByteArray tampered = signedReply(newerOffer(), keys().privateKey());
  // One letter of the payload's base64 changed: another payload under the same signature.
  qsizetype at = tampered.indexOf("<data>") + 6;
  while (at < tampered.size() && !QChar::isLetter(tampered.at(at))) ++at;
  // An "A" becomes "B" and any other letter becomes "A", so the character is sure to change and
  // the text remains valid base64.
  tampered[at] = tampered.at(at) == 'A' ? 'B' : 'A';
  // Offers of another form than the update helper reads: it would refuse the downloaded archive.
  const QJsonObject offer = newerOffer();
  const QByteArray sha = offer["sha256"].toString().toLatin1();
  const QByteArray size = QByteArray::number(offer["size"].toInt());
  // Builds the inner dictionary with the markup of hash and size left to the caller, so a case can
  // alter one of them and keep the rest identical.
  const auto payload = [&](const QByteArray& shaValue, const QByteArray& sizeValue) {
    return "<dict><key>new_version_available</key><true/><key>url</key><string>" +
           offer["url"].toString().toUtf8() +
           "</string><key>archiveName</key><string>kavaro-4.1.tar.gz</string>"
           "<key>sha256</key>" +
           shaValue + "<key>size</key>" + sizeValue + "</dict>";
  };
  const QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  const QByteArray goodSha = "<string>" + sha + "</string>";
  const QByteArray goodSize = "<integer>" + size + "</integer>";
  const struct {
    const char* name;
    QByteArray reply;
  } cases[] = {
      {"a real size",
       signedRawReply(plist + payload(goodSha, "<real>" + size + "</real>") + "</plist>",
                      keys().privateKey())},
      {"a data digest",
       signedRawReply(
           plist + payload("<data>" + QByteArray::fromHex(sha).toBase64() + "</data>", goodSize) +
               "</plist>",
           keys().privateKey())},
      {"a dictionary without plist",
       signedRawReply(payload(goodSha, goodSize), keys().privateKey())},
      {"tampered payload", tampered},
      {"wrong key", signedReply(newerOffer(), keys().privateKey("other"))},
      {"no signature", signedReply(newerOffer(), "-")},
      {"no new_version_available", signedReply(noFlag, keys().privateKey())},
      {"an offer without a hash", signedReply(noHash, keys().privateKey())},
      {"not a property list", "<html>hello</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's updater serves all cases in turn, so the list is emptied to let the comparison
    // below mean exactly one result per case.
    client.results.clear();
    check(c.reply, true);
    EXPECT_EQ(client.results, QList<int>{-1});
    EXPECT_FALSE(window->loaded);
    // value(0) yields an empty string when no alert came, so a missing alert fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(window->alerts.value(0), kvp::tr("_AutoUpdateConnectionFailed", "BRAutoUpdate"));
    EXPECT_FALSE(updater->isCheckRunning());
    // A refused reply must not count as a completed check, so no date may be stored.
    EXPECT_FALSE(
        kvp::UserDefaults::standardUserDefaults().hasStoredValueForKey("lastUpdateCheckDate"));
    window->alerts.clear();
  }
  // The same offer in the form both read is taken.
  client.results.clear();
  // The counterpart to the cases above: with both good parts the hand-written payload is accepted,
  // which proves that the altered part caused the refusals and not something else in the payload.
  check(signedRawReply(plist + payload(goodSha, goodSize) + "</plist>", keys().privateKey()), true);
  EXPECT_EQ(client.results, QList<int>{1});
}

// Both checks report 0 and end, and the silent one also stores the date; the alert is what
// differs.
TEST_F(AutoUpdateTest, NoNewerVersionIsShownOnlyToAUserStartedCheck) {
  const QByteArray reply = signedReply({{"new_version_available", false}}, keys().privateKey());
  check(reply, false);
  EXPECT_EQ(client.results, QList<int>{0});
  EXPECT_TRUE(window->alerts.isEmpty());
  EXPECT_TRUE(
      kvp::UserDefaults::standardUserDefaults().hasStoredValueForKey("lastUpdateCheckDate"));
  check(reply, true);
  EXPECT_EQ(window->alerts, QStringList{kvp::tr("_AutoUpdateNoNewerVersion", "BRAutoUpdate")});
  EXPECT_FALSE(window->loaded);
  // The end is waited for because check() returns at the result and the notice of the end may
  // follow later. Two checks ran, so two ends are expected.
  ASSERT_TRUE(kvtest::waitUntil([&] { return client.ended == 2; }));
}

// The order of precedence is developer 10, alpha 20, beta 30, otherwise 40. With alpha and beta
// both set the type is 20, and developer wins over alpha with 10.
TEST_F(AutoUpdateTest, ReleaseTypeFollowsTheFirstSetPreference) {
  const struct {
    bool developer, alpha, beta;
    int type;
  } cases[] = {{false, false, false, 40},
               {false, false, true, 30},
               {false, true, true, 20},
               {true, true, false, 10},
               {true, false, false, 10}};
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const auto& c : cases) {
    // All three switches are written in each round, so none keeps its value from the previous
    // case.
    defaults.setBoolForKey(c.developer, "acceptBreloraDeveloperUpdates");
    defaults.setBoolForKey(c.alpha, "acceptBreloraAlphaUpdates");
    defaults.setBoolForKey(c.beta, "acceptBetaUpdates");
    EXPECT_EQ(BRXPCAutoUpdate::releaseType(), c.type);
    EXPECT_EQ(BRXPCAutoUpdate::requestDictionary().value("release_type").toInt(), c.type);
  }
  // SetUp removed the stored languages, so this shows that "en" ends the list even without a
  // preference.
  EXPECT_EQ(BRXPCAutoUpdate::requestDictionary().value("preferred_languages").toList().last(),
            "en");
}

TEST_F(AutoUpdateTest, SilentChecksHonourTheSettingAndNothingIsSentWithoutAnAddress) {
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, "DontCheckForUpdates");
  // The counter spans the whole run, so the test compares it before and after instead of expecting
  // zero.
  const int before = KvMakerRequest::startedCount();
  updater->checkForUpdateWithDialog(false);
  EXPECT_EQ(KvMakerRequest::startedCount(), before);
  EXPECT_FALSE(updater->isCheckRunning());
  // A check started by the user goes out although the setting is on.
  check(signedReply({{"new_version_available", false}}, keys().privateKey()), true);
  EXPECT_EQ(server().requests().size(), 1);

  KvMakerServicesConfig config = KvMakerServicesConfig::current();
  // The updater already exists at this point, so the test also requires that it looks at the
  // current configuration when a check starts, not just at construction.
  config.setUpdateURL(QUrl());
  KvMakerServicesConfig::setCurrent(config);
  const int unconfigured = KvMakerRequest::startedCount();
  updater->checkForUpdate();
  EXPECT_EQ(KvMakerRequest::startedCount(), unconfigured);
  EXPECT_FALSE(BRXPCAutoUpdate::isAvailable());
}

TEST_F(AutoUpdateTest, ASkippedBuildKeepsSilentChecksQuietAndShowingResetsIt) {
  const QByteArray reply = signedReply(newerOffer(), keys().privateKey());
  check(reply, false);
  // Skipping stores the offered build number, 41, closes the window and so resets its shown flag,
  // which the next silent check must leave false.
  updater->skipUpdate();
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey("autoUpdateSkipVersion"), 41);
  EXPECT_FALSE(window->loaded);

  window->html.clear();
  check(reply, false);
  EXPECT_FALSE(window->shown);
  EXPECT_FALSE(updater->isCheckRunning());

  check(reply, true);  // the loaded window is reused
  EXPECT_TRUE(window->shown);
  // Two loads over three checks: the skip unloaded the first window, and the remaining two checks
  // share one further load.
  EXPECT_EQ(window->loads, 2);
  // Zero means that no build is skipped. Once the user has been shown the offer again, the earlier
  // skip no longer holds.
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey("autoUpdateSkipVersion"), 0);
}

TEST_F(AutoUpdateTest, ASecondCheckWhileOneRunsIsIgnored) {
  // The route never answers, which keeps the first check running while the other two are started.
  server().route("/check", 200, "", /*hang=*/true);
  updater->checkForUpdate();
  updater->checkForUpdate();
  updater->checkForUpdateWithDialog(false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return server().requests().size() >= 1; }));
  // Gives a wrongly queued second request a chance to go out before the count is taken.
  QCoreApplication::processEvents();
  EXPECT_EQ(server().requests().size(), 1);
  EXPECT_TRUE(updater->isCheckRunning());
}

TEST_F(AutoUpdateTest, AWindowThatCannotBeBuiltEndsTheCheck) {
  // The window exists before any check because the updater's constructor made it, so the failure
  // can be arranged here.
  window->failLoading = true;
  check(signedReply(newerOffer(), keys().privateKey()), true);
  // If the check stayed marked as running, later checks would be ignored, as the test above shows.
  EXPECT_FALSE(updater->isCheckRunning());
}

// ---- The download.

struct DownloadRecorder : BRXPCAutoUpdateDownloaderDelegate {
  QString done;
  kvp::SystemError error;
  // Kept apart from the error so that the waiting loop can stop on either outcome without
  // interpreting error values.
  bool failed = false;
  qint64 expected = -1;
  double progress = 0;
  void expectedFileSizeReceived(qint64 bytes) override { expected = bytes; }
  void takeProgress(double f) override { progress = f; }
  void downloadDone(const QString& path) override { done = path; }
  void downloadFailed(const kvp::SystemError& e) override {
    error = e;
    failed = true;
  }
};

// A missing file reads as empty, which fails any comparison with non-empty content.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs each row with its own downloader and folder. A row with an empty error domain expects
// success; the others name the exact error, and none of them may leave a file behind.
TEST_F(AutoUpdateTest, DownloadsAreCheckedAgainstTheSignedOffer) {
  const QByteArray archive = archiveBytes();
  // The downloader takes the raw 32-byte digest, whereas the offer in a reply carries it as hex
  // text.
  const QByteArray sha = QCryptographicHash::hash(archive, QCryptographicHash::Sha256);
  const QString base = server().baseURL().toString();
  server().route("/download/a.tar.gz", 200, archive);
  server().route("/download/missing.tar.gz", 404, "gone");
  // Leads to the very same archive on the same port, but under the host name localhost. Hash and
  // size would match, so the refusal can come only from the redirect check.
  server().route(
      "/download/elsewhere.tar.gz", 302, "", false,
      QJsonObject{{"Location", "https://localhost:" + QString::number(server().baseURL().port()) +
                                   "/download/a.tar.gz"}});
  server().route("/download/here.tar.gz", 302, "", false,
                 QJsonObject{{"Location", base + "/download/a.tar.gz"}});
  // In the "larger than signed" row 70007 bytes arrive against a signed size of 70006. A failed
  // HTTP status is reported under the domain "StatusCode" with the status itself as the code.
  const struct {
    const char* name;
    QString path;
    QByteArray sha;
    qint64 size;
    QString errorDomain;
    int errorCode;
  } cases[] = {
      {"matching", "/download/a.tar.gz", sha, archive.size(), "", 0},
      {"redirect within the host", "/download/here.tar.gz", sha, archive.size(), "", 0},
      {"wrong hash", "/download/a.tar.gz", QByteArray(32, 'x'), archive.size(),
       BRXPCAutoUpdateDownloader::errorDomain(), BRXPCAutoUpdateDownloader::Damaged},
      {"larger than signed", "/download/a.tar.gz", sha, archive.size() - 1,
       BRXPCAutoUpdateDownloader::errorDomain(), BRXPCAutoUpdateDownloader::TooLarge},
      {"404", "/download/missing.tar.gz", sha, archive.size(), "StatusCode", 404},
      {"redirect to another host", "/download/elsewhere.tar.gz", sha, archive.size(),
       BRXPCAutoUpdateDownloader::errorDomain(), BRXPCAutoUpdateDownloader::RedirectRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    // The folder does not exist yet; the downloader has to create it.
    const QString folder = dir.filePath("Updates");
    DownloadRecorder recorder;
    // The file name holds a detour through "x/..", and the expected path below shows that just the
    // last part, kavaro.tar.gz, is used inside the folder.
    BRXPCAutoUpdateDownloader downloader(base + c.path, {c.sha, c.size, "x/../kavaro.tar.gz"},
                                         server().host(), server().transport(), folder);
    downloader.setDelegate(&recorder);
    downloader.startDownload();
    ASSERT_TRUE(kvtest::waitUntil([&] { return recorder.failed || !recorder.done.isEmpty(); }));
    if (c.errorDomain.isEmpty()) {
      EXPECT_EQ(recorder.done, folder + "/kavaro.tar.gz");
      EXPECT_EQ(fileBytes(recorder.done), archive);
      EXPECT_EQ(recorder.expected, archive.size());
      EXPECT_DOUBLE_EQ(recorder.progress, 1.0);
      // The new folder must be open to its owner alone. Qt reports the rights of the current user
      // as separate flags, and as that user owns the folder, both sets appear.
      EXPECT_EQ(QFileInfo(folder).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                     QFileDevice::WriteUser | QFileDevice::ExeUser);
    } else {
      EXPECT_EQ(recorder.error.domain(), c.errorDomain);
      EXPECT_EQ(recorder.error.code(), c.errorCode);
      // Hidden files are listed too, so a partial download under a temporary dotted name would be
      // noticed.
      EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
  }
}

TEST_F(AutoUpdateTest, CancellingADownloadLeavesNoFile) {
  server().route("/download/slow.tar.gz", 200, "", /*hang=*/true);
  QTemporaryDir dir;
  const QString folder = dir.filePath("Updates");
  DownloadRecorder recorder;
  BRXPCAutoUpdateDownloader downloader(server().baseURL().toString() + "/download/slow.tar.gz",
                                       {QByteArray(32, 'a'), 100, "slow.tar.gz"}, server().host(),
                                       server().transport(), folder);
  downloader.setDelegate(&recorder);
  downloader.startDownload();
  // Waits until the server has seen the request, so that the cancel hits a transfer under way and
  // not one that has yet to start.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (const auto& r : server().requests())
      if (r.path == "/download/slow.tar.gz") return true;
    return false;
  }));
  downloader.cancelDownload();
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // A cancel by the caller is not a failure, so the delegate must not hear of one.
  EXPECT_FALSE(recorder.failed);
}

// Joins the steps that other tests take singly: a check accepts the offer, downloadUpdate fetches
// it, and the archive path becomes non-empty when the updater has finished, which also switches
// the window to the install buttons.
TEST_F(AutoUpdateTest, TheUpdaterDownloadsIntoTheCacheAndStoresTheOfferBesideIt) {
  server().route("/download/kavaro-4.1.tar.gz", 200, archiveBytes());
  check(signedReply(newerOffer(), keys().privateKey()), true);
  updater->downloadUpdate();
  EXPECT_EQ(window->view, ControlView::DownloadProgress);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !updater->updateArchivePath().isEmpty(); }));
  const QString path = updater->updateArchivePath();
  // The offer's name was "../../kavaro-4.1.tar.gz"; the file nevertheless lands directly in the
  // default folder.
  EXPECT_EQ(path, BRXPCAutoUpdateDownloader::defaultFolder() + "/kavaro-4.1.tar.gz");
  EXPECT_EQ(window->view, ControlView::InstallButtons);
  EXPECT_EQ(fileBytes(path), archiveBytes());
  // The signed payload and its 64-byte signature are stored beside the archive, named after it, so
  // the offer can be verified again later from the files.
  EXPECT_TRUE(fileBytes(path + ".payload").contains("<plist"));
  EXPECT_EQ(fileBytes(path + ".signature").size(), 64);
  // Not an installation this program may replace: the install gives way.
  EXPECT_FALSE(window->installOffered);
  updater->cancelAutoUpdate();
}

}  // namespace

namespace {

// A prefix as scripts/install leaves it: bin/kavaro and the helper beside it.
struct FakePrefix {
  QTemporaryDir dir;
  QString prefix() const { return dir.filePath("install"); }
  QString program() const { return prefix() + "/bin/kavaro"; }
  // Creates both programs as executable by their owner. Without the helper, bin/kavaro alone is
  // made, so the prefix is incomplete in that one respect.
  FakePrefix(bool withHelper = true) {
    QDir().mkpath(prefix() + "/bin");
    for (const QString& name : {QString("kavaro"), QString("kavaro-update-helper")}) {
      if (name != "kavaro" && !withHelper) continue;
      QFile file(prefix() + "/bin/" + name);
      file.open(QIODevice::WriteOnly);
      file.write("#!/bin/sh\n");
      file.close();
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
  }
};

// Holds the substitute program path for one scope and clears it at the end, also when an ASSERT
// leaves the test early. Without this, later tests would see a path into a deleted folder.
struct ExecutableOverride {
  explicit ExecutableOverride(const QString& path) {
    BRXPCAutoUpdate::setExecutablePathForTesting(path);
  }
  ~ExecutableOverride() { BRXPCAutoUpdate::setExecutablePathForTesting(QString()); }
};

}  // namespace

TEST(AutoUpdateInstallation, OfferedOnlyForAUserPrefixHoldingThisProgramAndTheHelper) {
  {
    FakePrefix installed;
    ExecutableOverride running(installed.program());
    // The result is compared in canonical form because the temporary folder may itself be reached
    // through a symbolic link.
    EXPECT_EQ(BRXPCAutoUpdate::installationPrefix(),
              QFileInfo(installed.prefix()).canonicalFilePath());
  }
  {
    FakePrefix noHelper(false);
    ExecutableOverride running(noHelper.program());
    EXPECT_TRUE(BRXPCAutoUpdate::installationPrefix().isEmpty());
  }
  {
    // A build tree's program: not in a "bin" folder.
    FakePrefix installed;
    QDir().mkpath(installed.dir.filePath("build/src/app"));
    // A copy leaves the complete installation next door untouched; it must not be picked up, since
    // the running program is not the one in it.
    QFile::copy(installed.program(), installed.dir.filePath("build/src/app/kavaro"));
    ExecutableOverride running(installed.dir.filePath("build/src/app/kavaro"));
    EXPECT_TRUE(BRXPCAutoUpdate::installationPrefix().isEmpty());
  }
  {
    // bin/kavaro only links to a build tree's program: that program is not installed.
    FakePrefix installed;
    QDir().mkpath(installed.dir.filePath("build/src/app"));
    // After the move and the link, the path still reads bin/kavaro and the helper is still beside
    // it, so the link is the one thing that rules this prefix out.
    QFile::rename(installed.program(), installed.dir.filePath("build/src/app/kavaro"));
    QFile::link(installed.dir.filePath("build/src/app/kavaro"), installed.program());
    ExecutableOverride running(installed.program());
    EXPECT_TRUE(BRXPCAutoUpdate::installationPrefix().isEmpty());
  }
}

TEST(AutoUpdateInstallation, NotOfferedForAPrefixTheUserCannotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "every folder is writable for root";
  FakePrefix readOnly;
  ExecutableOverride running(readOnly.program());
  // Reading and entering stay allowed, so the program and the helper can still be found and the
  // missing write permission alone decides.
  const auto readAndEnter = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
  QFile::setPermissions(readOnly.prefix() + "/bin", readAndEnter);
  QFile::setPermissions(readOnly.prefix(), readAndEnter);
  EXPECT_TRUE(BRXPCAutoUpdate::installationPrefix().isEmpty());
  // Write permission is given back so that the temporary folder can be deleted: removing entries
  // needs write access to the folder that holds them.
  QFile::setPermissions(readOnly.prefix(), readAndEnter | QFileDevice::WriteOwner);
  QFile::setPermissions(readOnly.prefix() + "/bin", readAndEnter | QFileDevice::WriteOwner);
}
