// WLAN synchronisation end to end: this program's windows offscreen as one device, on a database
// opened with a password, and a second device beside it over the loopback directory. The
// database settings' WLAN pane lists the other device; its synchronise button pairs the two
// (the pairing alert of this side, the code both show), asks the other user, closes the
// database for the handshake and runs to the other device's "FinishedPreparingForSync"; the
// run then ends as cancelled and the database opens again. A database with a sync metadata
// file opens like any other.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvWLANSyncPrefPane.h"
#include "KvWLANSyncPrefPaneView.h"
#include "Localization.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Haushalt 2026!");

QList<QWidget*> visibleAlertWindows() {
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) windows << w;
  return windows;
}

QString alertText(QWidget* window) {
  QStringList texts;
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (const auto* label = dynamic_cast<const KvLabel*>(child); label && !label->text().isEmpty())
      texts << label->text();
  return texts.join(QLatin1Char('\n'));
}

// The visible alert whose texts contain `text`, or null.
QWidget* alertShowing(const QString& text) {
  for (QWidget* window : visibleAlertWindows())
    if (alertText(window).contains(text)) return window;
  return nullptr;
}

bool pressWindowButton(QWidget* window, const QString& title) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title) {
      button->click();
      return true;
    }
  return false;
}

class AppWLANSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KvCDatabaseManager::kOpenLastDatabaseKey);
    defaults.removeObjectForKey(QStringLiteral("DevicesWiFiSyncAlwaysAllowed"));
    // The preferences would switch it on.
    defaults.setBoolForKey(true, QStringLiteral("WiFiSyncActiveKey"));
    KvCDatabaseManagerWLAN::Configuration configuration;
    configuration.loopbackDirectoryFile = folder.filePath("directory.json");
    configuration.deviceName = QStringLiteral("Anna");
    configuration.adjustSettings = [](kvp::NearbySettings& settings) {
      settings.heartbeatMs = 200;
      settings.silenceMs = 3000;
    };
    KvCDatabaseManagerWLAN::setConfiguration(configuration);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    KvAppServices::installServices();
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    url = databases->createNewDatabaseWithName(QStringLiteral("Household"));
    ASSERT_TRUE(databases->openDatabaseAtURL(url));
    KvErrorPtr error;
    ASSERT_TRUE(databases->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
        kPassword, QString(), &error));
    databases->openDatabaseManagerForURL(url)->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    // The database opens again after a run without asking: its password is in the keychain.
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::databasePasswordServiceName(),
        databases->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName()),
        kPassword));
    openWithPassword();
  }
  void TearDown() override {
    if (delegate) {
      for (const QUrl& open : databases->openDatabaseURLs())
        if (KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(open))
          database->waitForCryptAndSyncThread();
      delegate->terminate();
    }
    delegate.reset();
    QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    KvCDatabaseManagerWLAN::setConfiguration(KvCDatabaseManagerWLAN::Configuration());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("WiFiSyncActiveKey"));
  }
  void openWithPassword() {
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    QTest::qWait(400);  // the automatic updates at opening find nothing to do
    window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(
        databases->openDatabaseManagerForURL(url)->openDatabaseGuiCtrl());
    ASSERT_TRUE(window);
  }
  KvWLANSyncPrefPaneView* wlanPane() {
    auto* section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(window->loadDatabaseSettingsGui());
    auto* rows =
        section ? dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource()) : nullptr;
    if (!rows) return nullptr;
    rows->selectRow(3);
    auto* pane = dynamic_cast<KvWLANSyncPrefPane*>(rows->currentPane());
    return pane ? pane->paneView() : nullptr;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvOpenDatabaseGuiCtrl* window = nullptr;
};

TEST_F(AppWLANSyncTest, ThePaneListsTheOtherDeviceAndItsButtonRunsTheHandshake) {
  synctest::WLANDevice ben("Ben", folder.filePath("directory.json"), folder.filePath("ben"));
  KvWLANSyncPrefPaneView* view = wlanPane();
  ASSERT_TRUE(view);
  std::shared_ptr<KvCWLANPeerObject> peer;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (const auto& row : view->rows())
      if (row.peer && row.peer->peerIdentity().startsWith(QLatin1String("Ben"))) peer = row.peer;
    return bool(peer);
  }));
  const auto benPaired = [&] {
    for (const auto& row : view->rows())
      if (row.peer && row.peer->isEqual(*peer)) return row.paired;
    return false;
  };
  EXPECT_FALSE(benPaired());
  view->selectPeerObject(peer);
  ASSERT_TRUE(view->syncButton()->isEnabled());
  view->syncButton()->click();

  // Pairing: this side's alert shows the code the other side shows too.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ben.trust.codesShown.isEmpty(); }));
  const QString code = ben.trust.codesShown.first();
  QWidget* pairing = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (pairing = alertShowing(code)) != nullptr; }));
  EXPECT_TRUE(alertText(pairing).contains(kvp::tr("_WLAN_PAIR_TITLE")));
  ASSERT_TRUE(pressWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON")));

  // The other user is asked while this side waits; the button is off meanwhile.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  EXPECT_TRUE(ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE")
                  ->error->error_description()
                  .contains("Household"));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return alertShowing(kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")) != nullptr;
  }));
  EXPECT_FALSE(view->syncButton()->isEnabled());
  // Both users confirmed: the pane lists Ben as paired from the next list on.
  view->availableDevicesChanged();
  EXPECT_TRUE(benPaired());
  synctest::WLANTestHost::press(ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                                "_WLAN_ALLOW_SYNC_TITLE");

  // The database closes for the run, which reaches "FinishedPreparingForSync" and then ends as
  // cancelled; the database opens again.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return alertShowing(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE")) != nullptr; }));
  EXPECT_FALSE(alertShowing(kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); }));
  EXPECT_TRUE(databases->URLForDatabaseInWiFiSync().isEmpty());
  EXPECT_EQ(ben.trust.paired.size(), 1);
}

TEST_F(AppWLANSyncTest, ADatabaseSynchronisedBeforeStillOpens) {
  QString identifier;
  ASSERT_TRUE(KvCDatabaseManagerWLAN::createSyncMetadataFileForDatabaseAtURL(url, &identifier));
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  EXPECT_TRUE(databases->isDatabaseAtURLSyncedOverWiFi(url));
  openWithPassword();
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
}

}  // namespace
