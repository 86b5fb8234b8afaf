// Pictures of the Database section for a reviewer: the list with two FinTS and one OFX provider,
// each provider pane before and after its connection test (the loopback test bank and OFX
// server answer), the online-providers pane side by side and stacked, and the wizard inside it;
// in two themes at ratio 1 and 2. Then the database's own panes: general, saved passwords empty
// and filled, logs empty, filled and open, WLAN devices in both sections, and the cloud-folder
// pane in each state.

// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "SettingsTestSupport.h"

#include "Bundle.h"
#include "GalleryThemes.h"
#include "JobsTestBank.h"
#include "KavaroOFXController.h"
#include "KvButton.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCHBCICommunicator.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOFXCommunicator.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPeerObject.h"
#include "KvCloudServicePrefPaneView.h"
#include "KvLogsPrefPane.h"
#include "SVGDataSource.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvWLANSyncPrefPane.h"
#include "KvWLANSyncPrefPaneView.h"
#include "KvColor.h"
#include "KvCOnlineImageManager.h"
#include "KvKeychainController.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "KvOFXProviderPrefPaneView.h"
#include "KvOnlineProviderPrefPaneView.h"
#include "KvTextField.h"
#include "UserDefaults.h"
#include "WizardTestSupport.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QImage>

#include <cmath>

using namespace settingstest;

namespace {

QImage renderWidget(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

class SettingsGallery : public SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    // The night theme beside the standard one, in a resources folder of the gallery's own.
    // The real folder, as it was before the first picture run pointed the bundle elsewhere.
    static const QString real = kvp::Bundle::resourcesFolder();
    ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                         resources.path()));
    QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
    for (const QString& entry :
         QDir(real).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(real + QLatin1Char('/') + entry, resources.path() + QLatin1Char('/') + entry);
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    facade = std::make_unique<KavaroOFXController>(
        KvOFXCacheController::defaultOFXCacheController(), ofxnet::trustingTestCA(),
        std::make_shared<KvOFXBankInfoManager>(dir.filePath(QStringLiteral("OFX.data"))));
    ofxController = facade.get();
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
    installBanking(bank.trusting());
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), dir.filePath(QStringLiteral("hbci-cache")));
    window.setAutoFillBackground(true);
  }
  void TearDown() override {
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
    SettingsFixture::TearDown();
    facade.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  void save(const QString& name, QWidget& widget) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QImage image = renderWidget(widget, ratio);
      const QString file =
          QStringLiteral("%1/settings_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
  }

  QTemporaryDir resources;
  QTemporaryDir temporary;
  QString out;
  QString theme;
  std::unique_ptr<KavaroOFXController> facade;
  JobsTestBank bank{wizardtest::threeAccounts()};
};

}  // namespace

TEST_F(SettingsGallery, WritesPicturesOfThePanes) {
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  ASSERT_GT(bank.port, 0);
  QString ofxURL;
  OfxTestServer server(OfxTestServer::certificateFolder(), "server",
                       [&](const OfxTestServer::Request& request) {
                         if (request.body.contains("<PROFRQ>"))
                           return OfxTestServer::Answer{ofxnet::profileAnswer(ofxURL)};
                         return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                       });
  ofxURL = server.url();
  // Two FinTS accesses (one of the test bank) and one OFX access.
  KvCDHBCIProvider* giro = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"), 0);
  online->changeTitleForOnlineProvider(QStringLiteral("Everyday bank"), giro);
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port), giro);
  online->changeHBCIVersionFor(300, giro);
  KvCDHBCIProvider* savings = addHBCI(QStringLiteral("13090000"), QStringLiteral("saver"), 1);
  KvCDOFXProvider* card = addOFX(ofxnet::kFID, ofxnet::kORG, ofxnet::kUser, 2);
  online->changeServerURLForOFXProvider(ofxURL, card);
  online->changeOFXVersionForOFXProvider(102, card);
  (void)savings;
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      KvKeychainController::hbciPinServiceName(), pinAccount(), QStringLiteral("Pa:5?")));

  for (const QString& name : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    theme = name;
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
    window.setPalette(palette);
    makeSection();
    online->guiUpdateOnlineProviderAddedOrDeleted();

    list()->selectRow(5);
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("online_providers"), window));
    auto* onlinePane = dynamic_cast<KvOnlineProviderPrefPane*>(list()->currentPane());
    ASSERT_TRUE(onlinePane && onlinePane->paneView());
    onlinePane->paneView()->showNewWizard();
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("wizard_in_pane"), window));
    // The stacked arrangement, in a narrow tall view of its own.
    {
      KvOnlineProviderPrefPaneView narrow(QRectF(0, 0, 380, 640));
      narrow.setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
      ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("online_providers_stacked"), narrow));
    }

    KvHBCIProviderPrefPane* hbci = showHBCI(giro);
    ASSERT_TRUE(hbci);
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("list_and_fints_before_test"), window));
    hbci->testHBCIConnection();
    ASSERT_TRUE(jobsRunUntil([&] { return hbci->accountButtons().size() == 3; }));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("fints_after_test"), window));
    // A stored address the directory does not give: the warning before its caption.
    online->changeServerURLFor(QStringLiteral("https://fints.example.de/other"), savings);
    ASSERT_TRUE(showHBCI(savings));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("fints_warning"), window));
    online->changeServerURLFor(QString(), savings);

    KvOFXProviderPrefPane* ofx = showOFX(card);
    ASSERT_TRUE(ofx && ofx->prefPaneView());
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_before_test"), window));
    bool asked = false;
    wizardtest::answerPinWindow(&window, ofxnet::kPassword, &asked);
    ofx->prefPaneView()->testOFXConnection();
    ASSERT_TRUE(jobsRunUntil([&] { return ofx->prefPaneView()->accountButtons().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("ofx_after_test"), window));
  }
  EXPECT_TRUE(errors.isEmpty());
}

namespace {

// The nearby devices and the cloud answers of the database panes' pictures.
class GalleryWLAN : public KvCWLANManagerInterface {
 public:
  std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() override {
    const auto peer = [](const char* id, int state, QVariantMap info) {
      return std::make_shared<KvCWLANPeerObject>(QString::fromLatin1(id), info, state);
    };
    return QList<std::shared_ptr<KvCWLANPeerObject>>{peer("1", 1,
                                                          {{"dn", "Kitchen laptop"},
                                                           {"kv4av", "Kavaro 4.2"},
                                                           {"si", "Debian 12"},
                                                           {"dm", "MacBookPro11,1"}}),
                                                     peer("2", 1,
                                                          {{"dn", "Office desktop"},
                                                           {"kv4av", "Kavaro 4.2"},
                                                           {"si", "Fedora 40"},
                                                           {"last_sync_date", "3 March 2026"},
                                                           {"dm", "iMac14,2"}}),
                                                     peer("3", 0,
                                                          {{"dn", "Old notebook"},
                                                           {"sync_error_type", 1},
                                                           {"sync_error_local_device", false},
                                                           {"dm", "Macmini7,1"}})};
  }
  bool canSynchronize() override { return true; }
  bool hasLocalNetwork() override { return true; }
  // The office desktop is paired, the others not.
  bool isPeerPaired(const KvCWLANPeerObject& peer) override { return peer.peerIdentity() == "2"; }
};

class GalleryDatabases : public KvCDatabaseManagerInterface {
 public:
  GalleryWLAN wlan;
  bool available = true, answered = true, marked = false, connected = false, downloading = false;
  bool wlanSynced = false;
  void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl&, bool, bool) override {}
  KvCWLANManagerInterface* wlanManager() override { return &wlan; }
  bool iCloudAvailable() override { return available; }
  bool firstiCloudQuerySucceeded() override { return answered; }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl&) override { return marked; }
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl&) override { return wlanSynced; }
  bool isDatabaseSyncedWithiCloud(const QUrl&) override { return connected; }
  QUrl urlToUbiquityDatabaseFor(const QUrl&) override { return QUrl::fromLocalFile("/cloud"); }
  bool isiCloudDatabaseDownloading(const QUrl&) override { return downloading; }
  double iCloudDownloadProgressFor(const QUrl&) override { return 60; }
};

class GalleryMain : public KvCMainAppManagerInterface {
 public:
  GalleryDatabases databases;
  KvCDatabaseManagerInterface* databaseManager() override { return &databases; }
};

}  // namespace

TEST_F(SettingsGallery, WritesPicturesOfTheDatabasePanes) {
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  GalleryMain main;
  KvCMainAppManagerInterface::setDefaultManager(&main);
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, KvCWLANManagerInterface::wiFiSyncActiveKey());
  const auto paneOfKind = [this](KvPreferencePaneInterface::Kind kind) {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->kind() == kind) {
        list()->selectRow(row);
        return list()->currentPane();
      }
    return static_cast<KvPreferencePane*>(nullptr);
  };
  const auto writeLog = [](const QString& folder, const QString& name, const QByteArray& text) {
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
  };
  for (const QString& name : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    theme = name;
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KvColor::kavaroOrganizerBackgroundColor().systemColor());
    window.setPalette(palette);
    main.databases.marked = main.databases.connected = main.databases.downloading = false;
    makeSection();
    using Kind = KvPreferencePaneInterface::Kind;

    ASSERT_TRUE(paneOfKind(Kind::General));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("general"), window));

    // Saved passwords: empty, then one of each kind.
    for (const QString& service :
         {KvKeychainController::hbciPinServiceName(), KvKeychainController::ofxPinServiceName(),
          KvKeychainController::databasePasswordServiceName()})
      for (const QString& account : KvKeychainController::getPasswordNamesForService(service))
        KvKeychainController::deletePasswordForServiceAccount(service, account);
    ASSERT_TRUE(paneOfKind(Kind::Keychain));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("keychain_empty"), window));
    KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::hbciPinServiceName(), pinAccount(), QStringLiteral("x"));
    KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::ofxPinServiceName(), QStringLiteral("840-10898-KAVBANK-jsmith"),
        QStringLiteral("x"));
    KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::databasePasswordServiceName(),
        QStringLiteral("A1B2-C3D4-E5F6-0708-0910-1112-131415161718"), QStringLiteral("x"));
    // The open database's own saved password: listed under its readable name.
    KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::databasePasswordServiceName(), db->databaseID(), QStringLiteral("x"));
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QVariantMap{
            {"dev-1", QVariantMap{{"PeerName", "Kitchen laptop"},
                                  {"PeerAcceptDate", QDateTime(QDate(2026, 3, 4), QTime(10, 0))},
                                  {"PeerDeviceType", "MacBookPro11,1"}}},
            {"dev-2", QVariantMap{{"PeerName", "Phone"},
                                  {"PeerAcceptDate", QDateTime(QDate(2026, 5, 6), QTime(9, 0))},
                                  {"PeerDeviceType", "iPhone6,2"}}}},
        QStringLiteral("DevicesWiFiSyncAlwaysAllowed"));
    // The application's picture source draws the device pictures; the test bank's logo in the
    // logo keeper is a blue disc with a white bar.
    SVGDataSource::installSharedSource();
    if (KvCOnlineImageManager* logos = KvCOnlineImageManager::sharedManager()) {
      QDir().mkpath(logos->imageCacheFolder());
      QImage logo(64, 64, QImage::Format_ARGB32_Premultiplied);
      logo.fill(Qt::transparent);
      QPainter painter(&logo);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(QColor(30, 90, 170));
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QRectF(2, 2, 60, 60));
      painter.setBrush(Qt::white);
      painter.drawRect(QRectF(14, 28, 36, 8));
      painter.end();
      logo.save(QDir(logos->imageCacheFolder())
                    .filePath(KvCOnlineImageManager::cacheFileNameForImgID(
                        QStringLiteral("280-12030000"))),
                "PNG");
    }
    makeSection();
    ASSERT_TRUE(paneOfKind(Kind::Keychain));
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("keychain_filled"), window));
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("DevicesWiFiSyncAlwaysAllowed"));

    // Logs: none, then several with one open.
    auto* logs = dynamic_cast<KvLogsPrefPane*>(paneOfKind(Kind::Logs));
    ASSERT_TRUE(logs);
    for (const QString& path : online->hbciLogFiles().value_or(QStringList())) QFile::remove(path);
    for (const QString& path : online->ofxLogFiles().value_or(QStringList())) QFile::remove(path);
    logs->updateLogFiles();
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("logs_empty"), window));
    KvCHBCICommunicator* hbciSide = online->hbciCommunicator();
    KvCOFXCommunicator* ofxSide = online->ofxCommunicator();
    ASSERT_TRUE(writeLog(hbciSide->hbciErrorLogsFolderPath(),
                         "KvHBCIErrorLog_20260301_09_30_00_1234.log",
                         "The bank refused the PIN.\n\n\nHNHBK:1:3+000000000123+300+0+1'\n"));
    ASSERT_TRUE(writeLog(hbciSide->hbciCommunicationLogsFolderPath(),
                         "KvHBCICommunicationLog_20260302_10_00_00_0000.log",
                         "HNHBK:1:3+000000000321+300+0+1'\nHKIDN:2:2+280:12030000+user1+0+0'\n"));
    ASSERT_TRUE(writeLog(ofxSide->ofxCommunicationLogsFolderPath(),
                         "KvOFXCommunicationLog_20260303_11_15_00_0000.log",
                         "OFXHEADER:100\nDATA:OFXSGML\n<OFX><SIGNONMSGSRQV1>\n"));
    logs->updateLogFiles();
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("logs_filled"), window));
    logs->logsTableView()->osxTableView()->selectRowIndexes({2}, false);
    logs->tableViewSelectionDidChange();
    for (int turn = 0; turn < 200 && logs->isLoadingLog(); ++turn)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("logs_open"), window));

    // WLAN: devices in both sections, one selected.
    auto* wlan = dynamic_cast<KvWLANSyncPrefPane*>(paneOfKind(Kind::WLANSync));
    ASSERT_TRUE(wlan && wlan->paneView());
    wlan->paneView()->devicesTableView()->osxTableView()->selectRowIndexes({1}, false);
    wlan->paneView()->tableViewSelectionDidChange();
    ASSERT_NO_FATAL_FAILURE(save(QStringLiteral("wlan_devices"), window));
    // The information popover: the description alone, then with the delete button of a
    // database synchronised over WLAN.
    for (const bool synced : {false, true}) {
      main.databases.wlanSynced = synced;
      wlan->paneView()->updateWLANGuiElements();
      wlan->paneView()->showInfoPopover();
      KvPopover* popover = wlan->paneView()->infoAndDeletionPopover();
      ASSERT_TRUE(popover && popover->popupWindow());
      ASSERT_NO_FATAL_FAILURE(
          save(synced ? QStringLiteral("wlan_popover_synced") : QStringLiteral("wlan_popover"),
               *popover->popupWindow()));
      wlan->paneView()->showInfoPopover();  // closes it
    }
    main.databases.wlanSynced = false;
    wlan->paneView()->updateWLANGuiElements();

    // The cloud-folder pane in each state, in a view of its own.
    const struct {
      const char* name;
      bool available, answered, marked, connected, downloading;
    } states[] = {{"cloud_not_available", false, false, false, false, false},
                  {"cloud_detecting", true, false, false, false, false},
                  {"cloud_not_synced", true, true, false, false, false},
                  {"cloud_synced_loading", true, true, true, true, true},
                  {"cloud_copy_missing", true, true, true, false, false}};
    for (const auto& state : states) {
      GalleryDatabases& d = main.databases;
      d.available = state.available, d.answered = state.answered, d.marked = state.marked;
      d.connected = state.connected, d.downloading = state.downloading;
      KvCloudServicePrefPaneView cloud(QRectF(0, 0, 640, 520));
      cloud.setBackgroundColor(KvColor::kavaroBackgroundColor());
      cloud.setOpenDatabaseManager(db.get());
      ASSERT_NO_FATAL_FAILURE(save(QString::fromLatin1(state.name), cloud));
    }
  }
  section.reset();
  nextTurn();
  KvCMainAppManagerInterface::setDefaultManager(nullptr);
}
