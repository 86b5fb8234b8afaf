// The cloud folder end to end, between two devices on one machine: device 1 is this test
// program started again in a HOME of its own (the case CloudFolderDevice1 below, driven by
// environment variables), device 2 is the application with its real windows here. The
// committed folder client (tests/sync/folder_client.py) plays the sync client between their
// two cloud folders.
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvFileVersionConflictSheet.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "CloudFolderWatch.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Wolke 7 über Berlin");

// The application as the program starts it, with its cloud folder chosen.
struct App {
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  explicit App(const QString& cloudFolder) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        cloudFolder, KvCDatabaseManagerInterface::cloudFolderPathKey());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    cloud().watch().setQuietIntervalMs(0);
    cloud().setRunIntervalsMs(50, 50, 50, 500);
  }
  ~App() {
    if (!delegate) return;
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManagerInterface::cloudFolderPathKey());
  }
  KvCDatabaseManagerICloud& cloud() const {
    return *dynamic_cast<KvCDatabaseManagerICloud*>(databases->cloud());
  }
  void settle() {
    cloud().watch().rescan();
    cloud().watch().rescan();
    QTest::qWait(150);  // the deferred metadata notice
  }
  // Opens with the password, adds an account named `title`, saves (sending the files to the
  // copy) and closes.
  void edit(const QUrl& url, const QString& title) {
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(db);
    QTest::qWait(400);  // automatic updates after opening find nothing to do
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    KvErrorPtr error;
    EXPECT_TRUE(db->saveChanges(&error)) << (error ? error->description().toStdString() : "");
    db->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  }
};

QStringList mirror(const QString& from, const QString& to, const QString& state) {
  QProcess client;
  client.start("/usr/bin/python3", {"tests/sync/folder_client.py", "mirror", from + "/Documents",
                                    to + "/Documents", "--state", state});
  client.waitForFinished(60000);
  EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
  return QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Runs device 1: this program again, in a HOME of its own, doing `action` on `cloudFolder`.
void runDevice1(const QString& action, const QString& cloudFolder) {
  QProcess device;
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert("KV_CLOUD_DEVICE1_ACTION", action);
  environment.insert("KV_CLOUD_DEVICE1_FOLDER", cloudFolder);
  device.setProcessEnvironment(environment);
  device.setProcessChannelMode(QProcess::MergedChannels);
  device.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=CloudFolderDevice1.*", "--gtest_brief=1"});
  ASSERT_TRUE(device.waitForFinished(300000));
  ASSERT_EQ(device.exitCode(), 0) << device.readAll().toStdString();
}

// The local database connected to the copy with the readable name `name`.
QUrl localDatabaseNamed(KvCDatabaseManager& databases, const QString& name) {
  databases.reloadAvailableDatabases();
  for (const QUrl& url : databases.availableDatabases())
    if (databases.presentationNameFromDatabaseFileName(
            QFileInfo(url.toLocalFile()).completeBaseName()) == name)
      return url;
  return QUrl();
}

}  // namespace

// Device 1: skipped unless the end-to-end case below starts it.
TEST(CloudFolderDevice1, Act) {
  const QString action = qEnvironmentVariable("KV_CLOUD_DEVICE1_ACTION");
  if (action.isEmpty()) GTEST_SKIP() << "device 1 runs only inside the end-to-end case";
  App app(qEnvironmentVariable("KV_CLOUD_DEVICE1_FOLDER"));
  if (action == "create") {
    // A database protected by a password, made available in the cloud folder and saved there.
    const QUrl url = app.databases->createNewDatabaseWithName("Shared");
    ASSERT_TRUE(app.databases->openDatabaseAtURL(url));
    KvCOpenDatabaseManager* db = app.databases->openDatabaseManagerForURL(url);
    KvErrorPtr error;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    db->waitForCryptAndSyncThread();
    ASSERT_TRUE(db->makeDatabaseAvailableOniCloud(&error));
    app.databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !app.databases->isDatabaseOpenAtURL(url); }));
    app.edit(url, "Device 1 start");
  } else if (action == "edit") {
    // Device 1 takes the copy in its folder as a new database and changes it.
    app.settle();
    const QList<QVariantMap> copies = app.cloud().availableDatabasesOniCloud();
    ASSERT_EQ(copies.size(), 1);
    ASSERT_FALSE(app.cloud().importiCloudDatabaseAtiCloudURL(
        QUrl::fromLocalFile(copies[0].value("filePathOfiCloudDatabase").toString())));
    ASSERT_TRUE(kvtest::waitUntil([&] { return app.cloud().countOfRunningRuns() == 0; }));
    const QUrl url = localDatabaseNamed(*app.databases, "Shared");
    ASSERT_FALSE(url.isEmpty());
    app.edit(url, "Device 1 change");
  }
}

TEST(AppCloudFolderTest, ACopyArrivesIsImportedAndAConflictIsSettledInTheSheet) {
  QTemporaryDir folders;
  const QString cloud1 = folders.path() + "/cloud1";
  const QString cloud2 = folders.path() + "/cloud2";
  QDir().mkpath(cloud1);
  QDir().mkpath(cloud2);
  const QString state = folders.path() + "/mirror-state.json";
  runDevice1("create", cloud1);
  ASSERT_FALSE(mirror(cloud1, cloud2, state).isEmpty());

  App app(cloud2);
  app.settle();
  auto* grid = dynamic_cast<KvDatabaseGuiCtrl*>(app.delegate->databaseGuiCtrl().get());
  ASSERT_TRUE(grid);
  grid->showDatabaseManagerGui(app.databases);
  KvDatabasesView* view = grid->databasesView();
  view->rebuildDatabaseArray();
  ASSERT_EQ(view->cloudDatabaseViewsArray().size(), 1) << "the copy shows as a cloud tile";
  EXPECT_EQ(
      view->onlyCloudDatabasesArray()[0].value("filePathOfiCloudDatabase").toString(),
      cloud2 + "/Documents/" +
          QFileInfo(QDir(cloud2 + "/Documents").entryList(QDir::Dirs | QDir::NoDotAndDotDot)[0])
              .fileName());

  // Importing it through the tile runs a replace with the progress window.
  view->singleClickOnDBCell(*view->cloudDatabaseViewsArray()[0]);
  view->connectToiCloudDB();
  bool progressShown = false;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "KvUpdateAndReplaceWindow" && window->isVisible())
        progressShown = true;
    return app.cloud().countOfRunningRuns() == 0;
  }));
  EXPECT_TRUE(progressShown);
  const QUrl local = localDatabaseNamed(*app.databases, "Shared");
  ASSERT_FALSE(local.isEmpty());
  EXPECT_TRUE(app.databases->isDatabaseMarkedToSyncWithiCloud(local));

  // Both devices change the database; the folder client leaves a conflict copy on device 2.
  app.edit(local, "Device 2 change");
  runDevice1("edit", cloud1);
  const QStringList done = mirror(cloud1, cloud2, state);
  ASSERT_TRUE(done.filter("conflict").size() >= 1) << done.join("; ").toStdString();
  app.settle();
  ASSERT_TRUE(app.databases->shouldWeUpdateLocalDatabaseWithiCloudDatabase(local));

  // The update asks through the sheet; a click on the copy from device 1 and on Done settles it.
  app.cloud().updateLocalDatabaseWithiCloudVersionFor(local, kPassword, false);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return app.delegate->fileVersionConflictSheet() != nullptr; }));
  KvFileVersionConflictSheet* sheet = app.delegate->fileVersionConflictSheet();
  ASSERT_GE(sheet->allConflicts().size(), 2);
  sheet->tableView()->osxTableView()->selectRowIndexes({1}, false);
  QTest::mouseClick(sheet->finishedButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return app.cloud().countOfRunningRuns() == 0; }));
  EXPECT_TRUE(kvp::CloudFolderWatch::conflictCopiesOfItem(
                  app.databases->urlToUbiquityDatabaseFor(local).toLocalFile())
                  .isEmpty());
  // Nothing was deleted: what the choice gave up lies in the backup folder's "Conflicts".
  EXPECT_FALSE(QDir(KvCMainAppManager::backupFolderURL().toLocalFile() + "/Conflicts")
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .isEmpty());
  // The database opens with its password and holds device 1's change.
  ASSERT_TRUE(app.databases->openDatabaseAtURLWithPassword(local, kPassword));
  KvCOpenDatabaseManager* db = app.databases->openDatabaseManagerForURL(local);
  ASSERT_TRUE(db);
  QTest::qWait(400);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  QStringList titles;
  for (KvCDAccount* account : accounts->allActiveAccounts()) titles << account->title();
  EXPECT_TRUE(titles.contains("Device 1 change")) << titles.join(", ").toStdString();
  db->waitForCryptAndSyncThread();

  // An open database replaced from its copy is closed, replaced by a new package and opened
  // again with the password it was opened with.
  ASSERT_FALSE(app.cloud().replaceLocalDatabaseWithiCloudVersionFor(local));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const QList<QUrl> open = app.databases->openDatabaseURLs();
    return app.cloud().countOfRunningRuns() == 0 && open.size() == 1 &&
           open[0].toLocalFile() != local.toLocalFile();
  }));
  EXPECT_FALSE(QFileInfo::exists(local.toLocalFile())) << "the old package went to the backups";
  const QUrl replaced = app.databases->openDatabaseURLs().value(0);
  EXPECT_EQ(app.databases->presentationNameFromDatabaseFileName(
                QFileInfo(replaced.toLocalFile()).completeBaseName()),
            "Shared");
  EXPECT_EQ(app.databases->openDatabaseManagerForURL(replaced)->cachedDatabasePassword(),
            kPassword);
  QTest::qWait(400);
  app.databases->openDatabaseManagerForURL(replaced)->waitForCryptAndSyncThread();
}
