// Pictures of the maker's services' windows in both themes at ratio 1 and 2: the newsletter
// dialog (empty and filled, with the social button), the campaign window with its page, the
// update window in each of its control views and the update preference pane with and without
// an update address.
#include "BRAdsCampaign.h"
#include "BRAdsMacViewer.h"
#include "BRAutoUpdatePrefPane.h"
#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateWindow.h"
#include "BRXPCAutoUpdateWindowController.h"
#include "BRNewsletterGuiObject.h"
#include "BRNewsletterSubscription.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvMakerServicesConfig.h"
#include "KvOsxStandardWindow.h"

#include "Bundle.h"
#include "UserDefaults.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Draws the widget into an image measured in device pixels: 800 by 450 at ratio 2 gives 1600 by
// 900. Rounding keeps a fractional ratio from cutting off a pixel.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Makes the painter scale the drawing. Without it a picture at ratio 2 would show the widget in
  // its upper left quarter only.
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so places the widget leaves unpainted need a colour
  // first.
  image.fill(widget.palette().color(QPalette::Window));
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

// The campaign's digest is computed from these same bytes, so the page can be edited without
// adjusting a checksum elsewhere.
const QByteArray kPage =
    "<html><body style=\"font-family: sans-serif\"><h1>Spring offer</h1>"
    "<p>Plan the year with budgets and reports. Read <a href=\"https://example.org/more\">more"
    "</a> about what is new.</p><ul><li>Budgets by category</li><li>Charts of every account"
    "</li></ul></body></html>";

class ServicesGallery : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(ServicesGallery, WritesPicturesOfTheNewsletterDialogAndTheCampaignWindow) {
  QTemporaryDir temporary;
  // Without KV_GALLERY_DIR the pictures go to a temporary folder that disappears with the test;
  // the run then only shows that they can be drawn and written.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  const QString theme = QLatin1String(GetParam());
  // Read before the resources folder is switched below, and absolute because the links made from
  // it live in another folder.
  const QString resources = QDir(kvp::Bundle::resourcesFolder()).absolutePath();
  if (theme == QLatin1String("NightTheme")) {
    ASSERT_TRUE(gallery::writeNightTheme(
        kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                     QStringLiteral("themes")),
        themeFolder.path()));
    // The night theme's folder stands in for the whole resources folder, so everything besides the
    // themes is linked into it. Leaving out "themes" keeps the generated theme from colliding with
    // the original folder.
    for (const QString& entry : QDir(resources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(resources + QLatin1Char('/') + entry,
                    themeFolder.path() + QLatin1Char('/') + entry);
    kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
  }
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
  // The colours are read again only after both the resources folder and the theme key are set;
  // earlier they would come from the previous theme.
  KvColor::reloadKavaroColors();
  // Pending events run first, so that layout and repaint requests are settled. One widget is then
  // drawn at both ratios, into names such as services_campaign_NightTheme_2x.png.
  const auto save = [&](QWidget& widget, const QString& name) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/services_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(render(widget, ratio).save(file)) << file.toStdString();
    }
  };

  {
    BRNewsletterSubscription subscription;
    subscription.setFacebookURL(QUrl(QStringLiteral("https://example.org/maker")));
    subscription.openAsSheet(nullptr);
    // Holding this pointer keeps the object behind the dialog available for both pictures and for
    // the closing.
    std::shared_ptr<BRNewsletterGuiObject> dialog = subscription.guiObject();
    save(*dialog->window(), QStringLiteral("newsletter_empty"));
    dialog->window()->findChild<QLineEdit*>("firstNameTextField")->setText("Ada");
    dialog->window()->findChild<QLineEdit*>("lastNameTextField")->setText("Lovelace");
    dialog->window()->findChild<QLineEdit*>("eMailAddressTextField")->setText("ada@example.org");
    save(*dialog->window(), QStringLiteral("newsletter_filled"));
    dialog->close();
  }
  {
    const QVariantMap payload = {
        {"campaignID", "gallery"},
        {"campaignTitle", "Spring offer"},
        {"displayURL", "https://example.org/page.html"},
        {"promotedURL", "https://example.org/offer"},
        {"displaySHA256",
         QString::fromLatin1(QCryptographicHash::hash(kPage, QCryptographicHash::Sha256).toHex())}};
    std::shared_ptr<BRAdsCampaign> campaign =
        BRAdsCampaign::adsCampaignFromDictionary(payload, QStringLiteral("example.org"));
    ASSERT_TRUE(campaign);
    // The content is accepted only if it fits the digest in the payload, which was taken from the
    // same bytes above.
    ASSERT_TRUE(campaign->setDisplayContentIfMatching(kPage));
    auto viewer = std::make_shared<BRAdsMacViewer>(campaign);
    viewer->buildWindowsAndViews();
    viewer->window()->setWindowTitle(campaign->campaignTitle());
    viewer->window()->resize(800, 450);
    viewer->display();
    save(*viewer->window(), QStringLiteral("campaign"));
    viewer->close();  // lets the viewer go
    QApplication::processEvents();
    // The campaign is still held here after the viewer has gone, so its preference key can be
    // asked for and removed from the stored defaults.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        campaign->campaignDiscaredKeyForPreferences());
  }
  {
    // The names and versions the program gives itself in main().
    const QString galleryName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Kavaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0"));
    KvMakerServicesConfig config;
    config.setUpdateURL(QUrl(QStringLiteral("https://updates.example.org")));
    KvMakerServicesConfig::setCurrent(config);
    BRXPCAutoUpdateWindowController* ui = nullptr;
    // The updater receives ownership of the controller, and `ui` only borrows it for the pictures.
    // The factory has to be set before the update result is handled, since the check after that
    // call expects the window to be loaded.
    BRXPCAutoUpdate::setUserInterfaceFactory([&ui](BRXPCAutoUpdate* updater) {
      auto controller = std::make_unique<BRXPCAutoUpdateWindowController>(updater);
      ui = controller.get();
      return controller;
    });
    BRXPCAutoUpdate updater;
    // Handing over the result directly brings up the window without asking a server. The size is
    // 30 MiB: 30 * 1024 * 1024 = 31457280 bytes.
    updater.handleUpdateInfoResult(QVariantMap{
        {"new_version_available", true},
        {"marketing_number", "4.1"},
        {"build_number", 41},
        {"changelog",
         "<h3>What is new</h3><ul><li>Budgets by category</li><li>Faster account lists</li>"
         "<li>Transfer forms print on more printers</li></ul>"},
        {"url", "https://updates.example.org/kavaro-4.1.tar.gz"},
        {"sha256", QString(64, QLatin1Char('a'))},
        {"size", 31457280},
        {"archiveName", "kavaro-4.1.tar.gz"}});
    ASSERT_TRUE(ui && ui->isLoaded());
    const auto show = [&](BRXPCAutoUpdateUserInterface::ControlView view, const QString& name) {
      // The change of view is animated; ending it at once makes the picture show the final layout
      // and not a stage in between.
      ui->changeControllerViewTo(view, 0.5);
      ui->finishAnimation();
      save(*ui->window(), name);
    };
    ui->finishAnimation();
    save(*ui->window(), QStringLiteral("update_download"));
    ui->resetDownloadProgress();
    // The expected size is announced before any progress, and it matches the size in the update
    // result.
    ui->expectedFileSizeReceived(31457280);
    show(BRXPCAutoUpdateUserInterface::ControlView::DownloadProgress,
         QStringLiteral("update_progress"));
    // Saved under the name used just before, so this picture replaces that one and the file shows
    // the progress at 0.4.
    ui->takeProgress(0.4);
    save(*ui->window(), QStringLiteral("update_progress"));
    ui->setInstallOffered(true);
    show(BRXPCAutoUpdateUserInterface::ControlView::InstallButtons,
         QStringLiteral("update_install"));
    // The view stays the same and only the offer to install is withdrawn, which makes the two
    // install pictures directly comparable.
    ui->setInstallOffered(false);
    save(*ui->window(), QStringLiteral("update_install_packaged"));
    ui->setInstallIndicatorRunning(true);
    show(BRXPCAutoUpdateUserInterface::ControlView::InstallProgress,
         QStringLiteral("update_installing"));
    updater.endUpdateWindow();
    // The factory captures `ui` by reference, so it must not stay registered once this block ends.
    BRXPCAutoUpdate::setUserInterfaceFactory(nullptr);

    BRAutoUpdatePrefPane pane;
    pane.loadNib();
    pane.removeSendProfileGuiElements();
    pane.update();
    pane.contentView()->show();
    save(*pane.contentView(), QStringLiteral("update_pane"));
    // A default configuration carries none of the settings made above, so the second update()
    // shows the same pane without an update address.
    KvMakerServicesConfig::setCurrent(KvMakerServicesConfig());
    pane.update();
    save(*pane.contentView(), QStringLiteral("update_pane_no_address"));
    KvMakerServicesConfig::resetCurrent();
    QCoreApplication::setApplicationName(galleryName);
  }
  // Must happen before the function returns, because the theme folder is deleted then and later
  // lookups would go to a folder that is gone.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  QApplication::processEvents();
}

// The whole test runs once per theme; the theme's name is part of each file name, so the runs
// don't overwrite each other.
INSTANTIATE_TEST_SUITE_P(Themes, ServicesGallery, testing::Values("VerdaniTheme", "NightTheme"));
