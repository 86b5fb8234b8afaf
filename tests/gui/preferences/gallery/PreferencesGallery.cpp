// Pictures of the preference window for a reviewer: each pane as the window shows it (toolbar
// and content), the display pane's three settings views, and the general pane with and without
// the maker's addresses, in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BRPreferencePane.h"
#include "BRPreferenceWindowController.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAppColorsPreferencePane.h"
#include "KvAppDisplayPreferencePane.h"
#include "KvAppGeneralPreferencePane.h"
#include "KvAppPreferences.h"
#include "KvAppStocksPreferencePane.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvMakerServicesConfig.h"
#include "KvOsxStandardWindow.h"
#include "KvSegmentedControl.h"
#include "KvXMLThemeParser.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Renders the window into an image instead of grabbing the screen. The image is sized in device
// pixels, so a 600 by 400 window at ratio 2 gives 1200 by 800, while painting goes on in the
// window's own coordinates.
QImage picture(QWidget& window, double ratio) {
  // Delivers pending layout and update events first, so the picture shows the state the caller has
  // just set.
  QCoreApplication::processEvents();
  QImage image((QSizeF(window.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined contents; the theme's ground fills whatever the widgets leave
  // unpainted.
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

// The panes are handed over to the controller before open(), so the window opens with all four.
// The caller must keep the controller for as long as it uses the window.
std::unique_ptr<BRPreferenceWindowController> makeWindow() {
  auto controller = std::make_unique<BRPreferenceWindowController>();
  controller->addPreferencePane(std::make_unique<KvAppGeneralPreferencePane>());
  controller->addPreferencePane(std::make_unique<KvAppDisplayPreferencePane>());
  controller->addPreferencePane(std::make_unique<KvAppColorsPreferencePane>());
  controller->addPreferencePane(std::make_unique<KvAppStocksPreferencePane>());
  controller->open();
  return controller;
}

// Saves eight pictures for each pair of theme and ratio, 32 in all. A failed save is reported
// without stopping the rest.
TEST(PreferencesGallery, WritesPicturesOfEveryPane) {
  QTemporaryDir temporary;
  // Without the variable the pictures go to a temporary folder that is deleted when the test ends;
  // set it to keep them.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  // A stand-alone resources folder lets the night theme lie beside the day theme without writing
  // into the real resources.
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so the themes folder must exist by now.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  KvAppPreferences::setStandardPrefValues();

  KvMakerServicesConfig configured;
  configured.setStatisticsURL(QUrl(QStringLiteral("https://stats.example")));
  configured.setCampaignURL(QUrl(QStringLiteral("https://campaigns.example")));
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme,
                                                              KvXMLThemeParser::themeDefaultsKey());
    // The colours are reloaded before the notification goes out, so that observers asking for a
    // colour get the new theme's.
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    for (double ratio : {1.0, 2.0}) {
      // Gives names such as preferences_colors_NightTheme_2x.png.
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      const auto save = [&](QWidget& window, const QString& name) {
        EXPECT_TRUE(picture(window, ratio).save(out + "/preferences_" + name + suffix));
      };
      KvMakerServicesConfig::resetCurrent();
      // The pass before left the configured addresses in place, so they are emptied before the
      // window is built.
      KvMakerServicesConfig::setCurrent(KvMakerServicesConfig());
      std::unique_ptr<BRPreferenceWindowController> controller = makeWindow();
      KvOsxStandardWindow* window = controller->window();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      save(*window, QStringLiteral("general_no_addresses"));
      auto* general = dynamic_cast<KvAppGeneralPreferencePane*>(
          controller->paneForNibName(KvAppGeneralPreferencePane::identifier()));
      ASSERT_TRUE(general);
      // Answers the folder question in code, so no dialog waits for a user.
      general->setFolderQuestion([](QWidget*) { return QStringLiteral("/nonexistent/Cloud"); });
      general->chooseCloudFolder();  // refused: the reason shows under the buttons
      save(*window, QStringLiteral("general_refused_folder"));
      // The third picture needs the addresses present and the refusal gone, so both change before
      // it is taken.
      KvMakerServicesConfig::setCurrent(configured);
      general->clearCloudFolder();
      save(*window, QStringLiteral("general"));

      controller->selectBRPrefPaneWithIdentifier(KvAppDisplayPreferencePane::identifier());
      auto* display = dynamic_cast<KvAppDisplayPreferencePane*>(controller->currentPane());
      ASSERT_TRUE(display);
      const char* views[] = {"display_organizer", "display_transactions", "display_amounts"};
      for (int segment = 0; segment < 3; ++segment) {
        // The switch gets its index first, then the view is updated from the button of that same
        // segment.
        display->segmentedControl()->setSelectedIndex(segment);
        display->updateSettingsView(*display->segmentedControl()->buttonAtIndex(segment));
        save(*window, QLatin1String(views[segment]));
      }
      // Returns to the first segment, so the last choice does not remain selected.
      display->segmentedControl()->setSelectedIndex(0);
      display->updateSettingsView(*display->segmentedControl()->buttonAtIndex(0));
      controller->selectBRPrefPaneWithIdentifier(KvAppColorsPreferencePane::identifier());
      save(*window, QStringLiteral("colors"));
      controller->selectBRPrefPaneWithIdentifier(KvAppStocksPreferencePane::identifier());
      save(*window, QStringLiteral("stocks"));
      window->close();
    }
  }
  // The configuration and the theme are shared by the process and are put back for what runs next.
  KvMakerServicesConfig::resetCurrent();
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("VerdaniTheme"),
                                                            KvXMLThemeParser::themeDefaultsKey());
}

}  // namespace
