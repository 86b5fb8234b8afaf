// The update end to end: a database opened with a password in the real windows, the menu's
// "check for updates" against the loopback update server, the update window with the signed
// change log, the download and the installation: the application closes its databases and
// quits, and the update helper replaces a user prefix made by cmake --install and starts the new
// version's program.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "BRAutoUpdatePrefPane.h"
#include "BRPreferenceWindowController.h"
#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateWindow.h"
#include "BRXPCAutoUpdateWindowController.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHtmlTextView.h"
#include "KvMakerServicesConfig.h"
#include "KvOsxAppDelegate.h"
#include "MakerTestServer.h"
#include "TestEnvironment.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// Three tests drive the application's delegate inside the test process. The first builds two
// versions of a small program tree, serves the newer one from a loopback server and clicks through
// to the installed result; the second starts with the option for a failed installation; the third
// looks at the update pane. Each installs the services before it makes a delegate, and at the end
// destroys the delegate and delivers the pending deletions. Settings that outlive a delegate, such
// as the current services configuration, are shared by the whole process, so the first test takes
// them back.
const QString kPassword = QStringLiteral("Haushalt 2026!");

// Runs the command through a shell, so redirections and && work, and gives it two minutes. A
// failure is recorded with the command's error output but does not stop the test; callers wrap the
// call in ASSERT_TRUE for that.
bool sh(const QString& command) {
  QProcess p;
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
  if (!ok) ADD_FAILURE() << command.toStdString() << ": " << p.readAllStandardError().toStdString();
  return ok;
}

// A file that cannot be opened gives the same empty result as an empty file. The wait for the log
// depends on this, as it reads the path before the file need exist.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The order of the preparation matters: the archive comes first because the offer carries its hash
// and size, then the offer is signed, and then both are put on the server.
TEST(AppUpdate, CheckDownloadAndInstallReplaceTheUserPrefixAndStartTheNewVersion) {
  MakerTestServer server;
  ASSERT_TRUE(server.ready());
  QTemporaryDir work;
  const QString prefix = work.filePath("prefix");
  const QString log = work.filePath("stub.log");
  // Versions 1 (installed, with the helper beside it) and 2 (the archive) of a small tree.
  const QString fixture = QDir::current().filePath("tests/updatehelper/fixture");
  // The first arg call fills %1 and %2 together and leaves %3 for the version, so version 2 is
  // built in build2 and installed in v2.
  for (int version : {1, 2})
    ASSERT_TRUE(
        sh(QStringLiteral("cmake -S '%1' -B '%2/build%3' -DFIXTURE_VERSION=%3 >/dev/null && "
                          "cmake --install '%2/build%3' --prefix '%2/v%3' >/dev/null")
               .arg(fixture, work.path())
               .arg(version)));
  // The prefix does not exist yet, so cp makes it the copy of v1 itself instead of putting v1
  // inside it. The archive is packed from within v2, so its paths start at the tree's root.
  ASSERT_TRUE(sh(QStringLiteral("cp -a '%1/v1' '%2' && cp '%3' '%2/bin/kavaro-update-helper' && "
                                "tar -czf '%1/kavaro-2.tar.gz' -C '%1/v2' . && "
                                "tests/core/services/make_campaign.sh key '%1/key'")
                     .arg(work.path(), prefix, KV_UPDATE_HELPER_TEST_PROGRAM)));
  const QByteArray publicKey = fileBytes(work.filePath("key/public.b64")).trimmed();
  qputenv("KV_TEST_UPDATE_PUBLIC_KEY", publicKey);  // the test helper's key
  // Processes started from here on inherit the variable, which is how the log's path leaves this
  // process.
  qputenv("KV_STUB_LOG", QFile::encodeName(log));
  const QByteArray archive = fileBytes(work.filePath("kavaro-2.tar.gz"));
  // Hash and size are taken from the same bytes that the download route serves, so the two cannot
  // disagree.
  const QJsonObject offer{
      {"new_version_available", true},
      {"marketing_number", "4.1"},
      {"build_number", 41},
      {"changelog", "<h2>Kavaro 4.1</h2><p>Budgets by category.</p>"},
      {"url", server.baseURL().toString() + "/download/kavaro-2.tar.gz"},
      {"sha256",
       QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
      {"size", archive.size()},
      {"archiveName", "kavaro-2.tar.gz"}};
  // The JSON stands in single quotes on the command line, so no text in the offer may contain a
  // single quote. The three values are filled in with one call, so a percent sign in the JSON is
  // not taken for a placeholder.
  ASSERT_TRUE(sh(QStringLiteral("tests/core/services/make_update_reply.sh '%1' '%2' '%3'")
                     .arg(QString::fromUtf8(QJsonDocument(offer).toJson(QJsonDocument::Compact)),
                          work.filePath("key/key.pem"), work.filePath("reply.plist"))));
  server.route("/check", 200, fileBytes(work.filePath("reply.plist")));
  server.route("/download/kavaro-2.tar.gz", 200, archive);

  KvMakerServicesConfig config;
  config.setUpdateURL(server.baseURL());
  config.setMakerPublicKey(QByteArray::fromBase64(publicKey));
  config.setTransportSettings(server.transport());
  KvMakerServicesConfig::setCurrent(config);
  BRXPCAutoUpdate::setExecutablePathForTesting(prefix + "/bin/kavaro");
  // The helper waits for this stand-in of the application's process.
  QProcess application;
  application.start("sleep", {"60"});
  ASSERT_TRUE(application.waitForStarted());
  BRXPCAutoUpdate::setProcessIdForTesting(application.processId());
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, BRXPCAutoUpdate::dontCheckForUpdatesKey());  // the launch's silent check stays quiet

  // What main() names the program by.
  qApp->setProperty("AppIdentifier", QStringLiteral("Kavaro"));
  qApp->setProperty("CFBundleVersion", QStringLiteral("1"));
  KvAppServices::installServices();
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  bool quit = false;
  // The granted quit is only recorded; the test process has to live on to watch the helper.
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  delegate->applicationDidFinishLaunching();
  KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
  const QUrl url =
      kvtest::createProtectedDatabase(databases, QStringLiteral("Household"), kPassword);
  ASSERT_FALSE(url.isEmpty());
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  QTest::qWait(400);  // the automatic updates start and find nothing to do
  // Without this, a request made by the automatic check could pass for the menu's own below.
  EXPECT_TRUE(server.requests().isEmpty());

  // The menu item of any window.
  QWidget holder;
  QMenuBar* menu = delegate->mainMenu(&holder);
  QAction* item = menu->findChild<QAction*>("checkForUpdatesItem");
  ASSERT_TRUE(item);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  BRXPCAutoUpdate* updater = delegate->updater();
  auto* ui = dynamic_cast<BRXPCAutoUpdateWindowController*>(updater->userInterface());
  ASSERT_TRUE(ui);
  // isLoaded is asked first, so the window is touched only once it has been loaded.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ui->isLoaded() && ui->window()->isVisible(); }));
  EXPECT_TRUE(ui->webView()->toPlainText().contains("Budgets by category."));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ui->isAnimating(); }));

  ui->loadButton()->click();
  // A non-empty archive path is the sign that the download has finished.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !updater->updateArchivePath().isEmpty(); }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ui->isAnimating(); }));
  ASSERT_TRUE(ui->installButton()->isVisible());
  ui->installButton()->click();
  // Checked without waiting: the quit must be granted within the click itself.
  EXPECT_TRUE(quit);
  EXPECT_FALSE(delegate->mainAppManager());  // every database closed, the manager released

  // The application's process ends; the helper installs version 2 and starts it.
  application.kill();
  // Also reaps the child, so its process id does not linger as a zombie while the helper waits for
  // it to go.
  application.waitForFinished();
  // The helper is a process of its own, so its progress shows only in files. The whole log is
  // compared: a line from another version would not match.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return fileBytes(log) == "2 \n"; }, std::chrono::milliseconds(30000)))
      << fileBytes(log).toStdString();
  EXPECT_EQ(fileBytes(prefix + "/bin/kavaro"), fileBytes(work.filePath("v2/bin/kavaro")));
  EXPECT_TRUE(QFile::exists(prefix + "/share/kavaro/resources/added.txt"));

  delegate.reset();
  // No event loop runs between the tests, so objects marked with deleteLater would otherwise
  // outlive this one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  BRXPCAutoUpdate::setExecutablePathForTesting(QString());
  BRXPCAutoUpdate::setProcessIdForTesting(0);
  // The last test expects a configuration without an update address, so this one must not stay
  // behind.
  KvMakerServicesConfig::resetCurrent();
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      BRXPCAutoUpdate::dontCheckForUpdatesKey());
}

TEST(AppUpdate, AStartAfterAFailedInstallationSaysSoAndRunsNormally) {
  // The alert runs its own event loop: it is read and answered from inside it.
  QStringList shown;
  QTimer poll;
  poll.setInterval(5);
  // Looks every 5 ms for an active alert and leaves other modal windows alone. All label texts are
  // collected before a button is clicked, since the click may close the alert.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String("KvAlertWindow")) return;
    for (const QWidget* child : modal->findChildren<QWidget*>())
      if (const auto* label = dynamic_cast<const KvLabel*>(child);
          label && !label->text().isEmpty())
        shown << label->text();
    for (QWidget* child : modal->findChildren<QWidget*>())
      if (auto* button = dynamic_cast<KvButton*>(child)) {
        button->click();
        // Leaves the loop at once: after the click the remaining child pointers may no longer be
        // valid.
        break;
      }
  });
  // Started before the launch, because an alert shown during it would block there until answered.
  poll.start();
  KvAppServices::installServices();
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  delegate->handleArguments({BRXPCAutoUpdate::installFailedOption()}, false);
  EXPECT_TRUE(delegate->filePathToOpen().isEmpty());  // an option, not a document
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !shown.isEmpty(); }));
  EXPECT_TRUE(shown.contains(kvp::tr("_AutoUpdateInstallFailed", "BRAutoUpdate")));
  EXPECT_TRUE(delegate->mainAppManager());
  // Stopped before the shutdown, so the timer answers no alert that belongs to it.
  poll.stop();
  delegate->terminate();
  delegate.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AppUpdate, TheUpdatePaneIsThePreferenceWindowsFifthWithoutTheProfileControls) {
  KvAppServices::installServices();
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  delegate->applicationDidFinishLaunching();
  delegate->openPreferences();
  BRPreferenceWindowController* preferences = delegate->preferenceWindowController();
  ASSERT_TRUE(preferences);
  // Fatal on a mismatch, as the next line reads index 4, the fifth pane.
  ASSERT_EQ(preferences->panes().size(), 5u);
  auto* pane = dynamic_cast<BRAutoUpdatePrefPane*>(preferences->panes()[4]);
  ASSERT_TRUE(pane);
  EXPECT_EQ(preferences->paneForNibName(BRAutoUpdatePrefPane::identifier()), pane);
  EXPECT_FALSE(pane->sendProfileGUIAvailable());
  // isHidden reports the check box's own state; isVisible would be false anyway while the pane is
  // not showing.
  EXPECT_TRUE(pane->sendAnonymousSystemProfileCheckBox()->isHidden());
  preferences->selectBRPrefPaneWithIdentifier(BRAutoUpdatePrefPane::identifier());
  EXPECT_EQ(preferences->currentPane(), pane);
  // No update address in this build: the pane says so.
  EXPECT_FALSE(pane->checkForUpdatesCheckBox()->isEnabled());
  delegate->terminate();
  delegate.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
