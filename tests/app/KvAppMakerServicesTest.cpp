// The maker's services end to end: the application's start, a database opened with a password
// in the real windows, its close and the quit, against the loopback maker server. Nothing goes
// out without configuration or consent; with consent the run's statistics file is written and
// uploaded at the next launch; the database-manager window's newsletter button subscribes.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "BRAds.h"
#include "BRNewsletterGuiObject.h"
#include "BreloraStats.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseMgrGuiMainView.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "MakerTestServer.h"
#include "ServicesTestSupport.h"
#include "StandardPaths.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Runs the application in process, as often as a test needs, and compares what reached the server
// and the disk with what was configured and allowed. A test sets its configuration first, then
// calls launch(), works with the windows or useADatabase(), and calls quit(); a second launch() in
// the same test finds the files and preferences the first one left. The server, the user defaults
// and the current configuration are shared by the tests, so the fixture clears them around each
// one.
const QString kPassword = QStringLiteral("Haushalt 2026!");

// Built at the first call and kept until the process ends, so requests recorded in one test would
// still be there in the next without the clearRequests() in SetUp.
MakerTestServer& server() {
  static MakerTestServer shared;
  return shared;
}

QString statsFolder() {
  return QDir(kvp::StandardPaths::applicationSupportFolder()).filePath(QStringLiteral("Stats"));
}

QString statsConfig() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QStringLiteral("stats_config.plist"));
}

class AppMakerServicesTest : public testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs; quit() copes with that
  // because delegate is still null.
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    server().clearRequests();
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    QDir(statsFolder()).removeRecursively();
    QFile::remove(statsConfig());
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KvCDatabaseManager::kOpenLastDatabaseKey);
    defaults.removeObjectForKey(BRAds::makerMessagesAllowedKey());
    // Fixed frames make the window layout independent of the real display: a 1920 x 1080 screen
    // whose usable part starts at y = 25 and is 1055 high (25 + 1055 = 1080).
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
  }
  // The order matters: quitting can still write a statistics file, so the folder is removed only
  // after quit(). For a test that has already quit, that call does nothing.
  void TearDown() override {
    quit();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    KvMakerServicesConfig::resetCurrent();
    QDir(statsFolder()).removeRecursively();
    QFile::remove(statsConfig());
  }
  void configureEverything() {
    KvMakerServicesConfig config;
    config.setStatisticsURL(server().baseURL());
    config.setFirstLaunchURL(server().baseURL());
    config.setCampaignURL(server().baseURL());
    config.setNewsletterURL(server().baseURL());
    // Only the presence of the social page's button is tested; no test clicks it, so this address
    // is never opened from here.
    config.setSocialPageURL(QUrl(QStringLiteral("https://social.example/maker")));
    config.setTransportSettings(server().transport());
    KvMakerServicesConfig::setCurrent(config);
  }
  // A failed assertion in a helper leaves only the helper, not the test, which is why callers
  // check HasFatalFailure() right afterwards.
  void launch() {
    KvAppServices::installServices();
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
  }
  void quit() {
    if (!delegate) return;
    // Background work of each database still open has to end before terminate() and the
    // destruction of the delegate.
    for (const QUrl& open : databases->openDatabaseURLs())
      if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
        database->waitForCryptAndSyncThread();
    delegate->terminate();
    delegate.reset();
    // Objects given to deleteLater() normally wait for the event loop to come round; sending their
    // events here destroys them now, before another launch() or the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A database with a password, opened with it, its accounts section shown, then closed.
  void useADatabase() {
    const QUrl url =
        kvtest::createProtectedDatabase(databases, QStringLiteral("Household"), kPassword);
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(db);
    db->setLastRunningSetupVersion(2);
    QTest::qWait(400);  // the automatic updates start and find nothing to do
    auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(window);
    window->openOverviewGui(nullptr);
    window->openAccountGui(nullptr);
    db->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    // The close may finish later than the call returns, so the helper ends only when the manager
    // no longer lists the database as open.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  // Borrowed and not reset by quit(), so use it only between launch() and quit().
  KvCDatabaseManager* databases = nullptr;
};

}  // namespace

TEST_F(AppMakerServicesTest, NoRequestGoesOutWithoutConfigurationOrConsent) {
  // SetUp does not run between the two passes. The unconfigured one must come first, since the
  // configuration is reset only in TearDown, and the second launch starts with whatever the first
  // pass stored, including its last call allowing statistics.
  for (const bool configured : {false, true}) {
    SCOPED_TRACE(configured ? "everything configured, no consent" : "nothing configured");
    if (configured) configureEverything();
    const int before = KvMakerRequest::startedCount();
    launch();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(delegate->stats()->isAvailable(), configured);
    useADatabase();
    ASSERT_FALSE(HasFatalFailure());
    delegate->checkForAds();  // the campaign check, without waiting its 10 s
    // Preference changes: denying again, and allowing where nothing is configured.
    delegate->stats()->setCollectingStatsAllowed(false);
    if (!configured) delegate->stats()->setCollectingStatsAllowed(true);
    // A condition that never holds turns this into a plain wait of 300 ms, time for a late request
    // to show up. The wait after quit() does the same for requests started by quitting.
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    quit();
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // The counter runs on through the process, hence the comparison with its earlier value. It
    // also catches a request sent to some other address, which the server's own list would miss.
    EXPECT_EQ(KvMakerRequest::startedCount(), before);
    EXPECT_TRUE(server().requests().isEmpty());
    EXPECT_TRUE(QDir(statsFolder()).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(AppMakerServicesTest, ARunWithConsentIsWrittenAtQuitAndUploadedAtTheNextLaunch) {
  // Only statistics are configured, so no other service can add to the single request expected
  // after the second launch.
  KvMakerServicesConfig config;
  config.setStatisticsURL(server().baseURL());
  config.setTransportSettings(server().transport());
  KvMakerServicesConfig::setCurrent(config);
  server().route("/userstats.php", 200, "OK");
  launch();
  ASSERT_FALSE(HasFatalFailure());
  delegate->stats()->setCollectingStatsAllowed(true);
  // Asked for now because the delegate, and the statistics object reached through it, are gone
  // after quit().
  const QString file = delegate->stats()->sessionStatsFilePath();
  ASSERT_FALSE(file.isEmpty());
  useADatabase();
  ASSERT_FALSE(HasFatalFailure());
  quit();
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray text = written.readAll();
  // The line breaks on both sides make this match a whole line: a count of 12 would not pass for
  // 1.
  EXPECT_TRUE(text.contains("\n#open_account_gui,1\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\n\"#acc#_AVG\",") || text.contains("\n#acc#_AVG,"))
      << text.toStdString();
  // Two closes, both of the database with its password.
  EXPECT_TRUE(text.contains("\n#acc#_COUNT,2\n")) << text.toStdString();
  // Over two closes the average is (1 + 1) / 2 = 1.00000; one close counted as 0 would give
  // 0.50000.
  EXPECT_TRUE(text.contains("\n#pwd#_AVG,1.00000\n"));
  EXPECT_TRUE(text.contains("\ncrashed,N\n"));
  EXPECT_TRUE(text.contains("\n#feature_used_budgets,Y\n"));
  EXPECT_TRUE(server().requests().isEmpty()) << "nothing is sent during the run";

  launch();  // the next launch sends the finished file
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(kvtest::waitUntil([] { return server().requests().size() == 1; }));
  // The server sees the request before the application has handled the answer, so wait until the
  // archive is cleared away before checking that the session file is gone too.
  ASSERT_TRUE(kvtest::waitUntil([] { return QDir(statsFolder()).entryList({"*.zip"}).isEmpty(); }));
  QTemporaryDir dir;
  QFile archive(dir.filePath("upload.zip"));
  ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
  archive.write(server().requests().first().body);
  archive.close();
  // Python's zipfile reads the upload independently of the application's own code and prints a
  // JSON object of entry names and their texts. If it fails, the parsed object is empty and the
  // size check below shows the output.
  const QByteArray out = kvtest::runPython(QStringLiteral(R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({n: z.read(n).decode() for n in z.namelist()}))
)"),
                                           {archive.fileName()});
  const QJsonObject entries = QJsonDocument::fromJson(out).object();
  ASSERT_EQ(entries.size(), 1) << out.toStdString();
  EXPECT_EQ(entries.keys().first(), QFileInfo(file).fileName());
  EXPECT_EQ(entries.value(entries.keys().first()).toString().toUtf8(), text);
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(AppMakerServicesTest, TheNewsletterButtonOpensTheDialogAndSubscribingReachesTheServer) {
  configureEverything();
  server().route("/_newsletter/subscribe", 200, "thanks");
  launch();
  ASSERT_FALSE(HasFatalFailure());
  databases->showDatabaseManagerGui();
  auto ctrl = std::dynamic_pointer_cast<KvDatabaseGuiCtrl>(delegate->databaseGuiCtrl());
  ASSERT_TRUE(ctrl && ctrl->mainView());
  KvButton* button = ctrl->mainView()->newsletterBtn();
  ASSERT_TRUE(button->isEnabled());
  EXPECT_FALSE(ctrl->mainView()->helpBtn()->isEnabled()) << "no manual in this build";
  // The click has to return with the dialog still open; a dialog running its own blocking loop
  // would stop the test here.
  QTest::mouseClick(button, Qt::LeftButton);
  QDialog* dialog = ctrl->window()->findChild<QDialog*>("BRNewsletterWindow");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->findChild<QPushButton*>("faceBookButton")) << "a social page is set";
  EXPECT_TRUE(dialog->findChild<QLineEdit*>("eMailAddressTextField")->text().isEmpty())
      << "nothing is prefilled";
  dialog->findChild<QLineEdit*>("eMailAddressTextField")->setText("reader@example.org");
  QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  // One request in all, although every service is configured: without consent the others stay
  // silent.
  ASSERT_TRUE(kvtest::waitUntil([] { return server().requests().size() == 1; }));
  EXPECT_EQ(server().requests().first().path, "/_newsletter/subscribe");
  EXPECT_TRUE(server().requests().first().body.contains("reader@example.org"));
  ASSERT_TRUE(kvtest::waitUntil([] {
    return kvp::UserDefaults::standardUserDefaults().boolForKey(
        BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
  }));
  // Neither SetUp nor TearDown touches this key, so the test removes it itself to keep later tests
  // from starting as subscribed.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
}
