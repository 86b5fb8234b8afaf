// Pictures of the database-manager window: tiles of every kind, the quick menu, the name dialog
// and the title while it writes itself, in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KavaroBetaTitleView.h"
#include "KavaroTitleView.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvColor.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseMgrGuiMainView.h"
#include "KvDatabasesView.h"
#include "KvDatabasesViewServices.h"
#include "KvLicenceCtrl.h"
#include "KvOsxAboutWindowCtrl.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Drives one manager window per theme through its states by clicking tiles as a user would, and
// saves a picture after each step; the about and licences windows follow once it is closed. The
// steps build on one another: a database must be open before its quick menu is asked for, and the
// name dialog is cancelled before the title is pictured. Title animations run on a clock set by
// hand, so the pictures do not depend on timing. Resources folder, theme key and colours are
// process-wide and are restored at the end.
QImage renderManagerPicture(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Every kind of tile: a conversion, WLAN and iCloud states, one only in iCloud.
class GalleryCloudServices : public KvDatabasesViewServices {
 public:
  // Each is compared with the URL of a tile, so the two must name different databases for the WLAN
  // and the iCloud state to land on separate tiles.
  QUrl wifi, cloudMarked;
  // Shared is paired with a local database through urlToUbiquityDatabaseFor below; Travel has no
  // partner and therefore exists only in iCloud.
  QList<QVariantMap> availableDatabasesOniCloud() override {
    return {{{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/cloud/Travel.kvdb"}},
            {{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/cloud/Shared.kvdb"}}};
  }
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override { return url == wifi; }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override { return url == cloudMarked; }
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override {
    return url == cloudMarked ? QUrl::fromLocalFile("/cloud/Shared.kvdb") : QUrl();
  }
  bool firstiCloudQuerySucceeded() override { return true; }
  // Describes a conversion stopped at 0.42, so the tile shows the same progress in every run;
  // nothing is really being imported.
  QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() override {
    return {{{"url", QUrl::fromLocalFile("/old/Archive.Kavaro3")},
             {"name", "Archive 2019"},
             {"importProgress", 0.42}}};
  }
};

TEST(DatabaseManagerGallery, WritesPicturesOfTheManagerWindow) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model", "/icons"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  // These two lie beside the folders rather than in one of them, so they need links of their own.
  for (const char* file : {"/Credits.html", "/Licence.html"})
    QFile::link(real + QLatin1String(file), resources.path() + QLatin1String(file));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  int count = 0;
  // Takes a pointer so that a window that was not created fails the check here instead of being
  // dereferenced.
  const auto save = [&](QWidget* widget, const QString& name, const QString& theme) {
    ASSERT_TRUE(widget);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/database_manager_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderManagerPicture(*widget, ratio).save(file)) << file.toStdString();
      ++count;
    }
  };
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QTemporaryDir folder;
    KvCDatabaseManager manager(folder.path(), nullptr);
    // The URLs are kept because they later decide which tile is open, which is synced over WLAN
    // and which is marked for iCloud. Holidays gets none of these and stays a plain tile.
    const QUrl household = manager.createNewDatabaseWithName("Household");
    const QUrl business = manager.createNewDatabaseWithName("Business");
    const QUrl shared = manager.createNewDatabaseWithName("Shared");
    manager.createNewDatabaseWithName("Holidays");
    // Opened before the window is shown; the loop further down finds this tile by its URL and
    // clicks it for the quick menu.
    ASSERT_TRUE(manager.openDatabaseAtURL(household));
    KvDatabaseGuiCtrl ctrl;
    ctrl.showDatabaseManagerGui(&manager);
    auto services = std::make_unique<GalleryCloudServices>();
    services->wifi = business;
    services->cloudMarked = shared;
    KvDatabasesView* grid = ctrl.databasesView();
    // The grid owns the services from here on, so both URLs had to be filled in above.
    grid->setServices(std::move(services));
    KvDatabaseMgrGuiMainView* view = ctrl.mainView();
    // The title half written, the stamp landed.
    view->titleView()->setClockTime(0);
    // The animations start with the clock at 0, so the next line places them exactly 1.2 into
    // their run, however long the test itself takes.
    view->titleView()->startAnimations();
    view->titleView()->setClockTime(1.2);
    view->betaTitleView()->setClockTime(0);
    view->betaTitleView()->startAnimations();
    view->betaTitleView()->setClockTime(3.0);
    QApplication::processEvents();
    // The window: its theme background under the translucent panels.
    save(ctrl.window(), "tiles", theme);
    // The quick menu of the open database.
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray())
      if (tile->dataDict().value("url").toUrl() == household) grid->singleClickOnDBCell(*tile);
    QApplication::processEvents();
    // The menu exists only as a result of the click, so this also checks that the Household tile
    // was found.
    ASSERT_TRUE(grid->lastQuickSelectionMenu());
    save(grid->lastQuickSelectionMenu()->contentWindow(), "quick_menu", theme);
    // The name dialog of a new database.
    grid->singleClickOnDBCell(*grid->localDatabaseViewsArray().constLast());
    QApplication::processEvents();
    ASSERT_TRUE(grid->alert());
    save(grid->alert()->window(), "name_dialog", theme);
    // Leaves the dialog without creating a database, so the remaining pictures are taken with no
    // alert open. The label is compared as English text, so the match depends on the language in
    // use.
    for (const auto& button : grid->alert()->buttons())
      if (button && button->text() == "Cancel") button->click();
    // The lettering early on.
    view->titleView()->setClockTime(0.9);
    // Only the title view is rendered here, not the window. The clock was moved back from 1.2 to
    // 0.9 without starting the animations again.
    save(view->titleView(), "title_writing", theme);
    ctrl.closeDatabaseManagerGui();
    // The window is closed first, while the manager it was given still has the database open.
    manager.closeDatabaseAtURL(household);
    // The about and licences windows.
    KvOsxAboutWindowCtrl::showAbout();
    KvLicenceCtrl::showLicences();
    QApplication::processEvents();
    ASSERT_TRUE(KvOsxAboutWindowCtrl::sharedController() && KvLicenceCtrl::sharedController());
    save(KvOsxAboutWindowCtrl::sharedController()->window(), "about", theme);
    save(KvLicenceCtrl::sharedController()->window(), "licences", theme);
    // Both controllers are shared ones that outlive this pass, so their windows are closed by hand
    // and the events run before the theme changes.
    KvOsxAboutWindowCtrl::sharedController()->window()->close();
    KvLicenceCtrl::closeLicence();
    QApplication::processEvents();
  }
  // Six pictures per theme and ratio: 6 * 2 * 2 = 24.
  EXPECT_EQ(count, 24);
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
