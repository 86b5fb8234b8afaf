// Pictures of the Database section for a reviewer: the list with two FinTS and one OFX provider,
// each provider pane before and after its connection test (the loopback test bank and OFX
// server answer), the online-providers pane side by side and stacked, and the wizard inside it;
// in two themes at ratio 1 and 2.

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
#include "KvColor.h"
#include "KvKeychainController.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "KvOFXProviderPrefPaneView.h"
#include "KvOnlineProviderPrefPaneView.h"
#include "KvTextField.h"
#include "UserDefaults.h"
#include "WizardTestSupport.h"

#include <QtCore/QDir>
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
    const QString real = kvp::Bundle::resourcesFolder();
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
