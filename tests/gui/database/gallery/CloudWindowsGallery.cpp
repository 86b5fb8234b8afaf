// Pictures of the cloud folder's windows: the conflict sheet with file versions and with several
// packages of one database ID, the progress window with its bar and cancel button, and the
// database grid with copies arriving; two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KeyedArchiver.h"
#include "KvCCloudFileVersions.h"
#include "KvCDatabaseManager.h"
#include "KvColor.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabasesView.h"
#include "KvDatabasesViewServices.h"
#include "KvFileVersionConflictSheet.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvUpdateAndReplaceGuiCtrl.h"
#include "Localization.h"
#include "UserDefaults.h"

namespace {

// Brings each window into the state to be shown, lets pending events run and hands it to the save
// lambda, which renders it at both ratios and counts the files. Stub files on disk and invented
// service answers supply the cloud side, so no real sync is involved. The resources folder, the
// theme key and the loaded colours are process-wide: they are set before a window is built and put
// back at the end. The test checks that the pictures could be written and how many there are, not
// how they look.
QImage renderCloudPicture(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void putFile(const QString& path, const QByteArray& data) {
  // QFile creates no folders, so the first file put into a package also makes the package folder.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(data);
}

// Copies in every state: one arriving, one settled and connected, one only in the folder.
class GalleryArrivingServices : public KvDatabasesViewServices {
 public:
  // Must be set before the grid asks its questions: the methods below compare against it, and an
  // unset QUrl would match any other empty one.
  QUrl connected;
  QList<QVariantMap> availableDatabasesOniCloud() override {
    return {{{"isiCloudDB", true},
             {"filePathOfiCloudDatabase", "/cloud/C1 - Travel.kvdb"},
             {"isDownloading", true}},
            {{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/cloud/C2 - Shared.kvdb"}},
            {{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/cloud/C3 - Club.kvdb"}}};
  }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override { return url == connected; }
  // The path has to equal the C2 entry in the list above, since that is what ties the local
  // database to its cloud copy. C1 and C3 have no local partner.
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override {
    return url == connected ? QUrl::fromLocalFile("/cloud/C2 - Shared.kvdb") : QUrl();
  }
  bool workingOniCloudChangesFor(const QUrl& url) override { return url == connected; }
  bool firstiCloudQuerySucceeded() override { return true; }
};

TEST(CloudWindowsGallery, WritesPicturesOfTheCloudWindows) {
  QTemporaryDir temporary;
  // With KV_GALLERY_DIR set the pictures stay there; otherwise they go to a temporary folder that
  // is deleted when the test ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so this stays after writeNightTheme, the only earlier step
  // that is given the temporary resources folder.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model", "/icons"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  int count = 0;
  // An ASSERT in here leaves only the lambda, not the test, so later windows are still tried and
  // the missing files also show up in the final count.
  const auto save = [&](QWidget* widget, const QString& name, const QString& theme) {
    ASSERT_TRUE(widget);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/cloud_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(renderCloudPicture(*widget, ratio).save(file)) << file.toStdString();
      ++count;
    }
  };
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The key is written first and the colours reloaded after it, before this pass builds its
    // windows.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    QTemporaryDir folder;
    QTemporaryDir aside;
    KvCDatabaseManager manager(folder.path() + "/base", nullptr);
    // File versions: the current package and two copies from other devices.
    const QString package = folder.path() + "/Documents/C1 - Household.kvdb";
    // One current file and two conflict copies share the package folder and differ in the device
    // and time in their names; their contents are just short words.
    putFile(package + "/store.kvcryptdata", "current");
    putFile(package + "/store.sync-conflict-20240105-101010-LAPTOP.kvcryptdata", "laptop");
    putFile(package + "/store.sync-conflict-20240106-111111-OFFICE.kvcryptdata", "office");
    {
      KvFileVersionConflictSheet sheet(QUrl::fromLocalFile(package),
                                       std::make_shared<KvCCloudFileVersions>(aside.path()),
                                       &manager);
      sheet.show();
      sheet.tableView()->osxTableView()->selectRowIndexes({1}, false);
      QApplication::processEvents();
      save(sheet.window(), "sheet_versions", theme);
    }
    {
      QList<QVariantMap> items;
      int size = 1536;
      // Neither package exists on disk: the sheet gets path, size and date from these maps. Both
      // names start with C7, which makes them rivals for one ID.
      for (const QString& name : {"C7 - Household.kvdb", "C7 - Household 2.kvdb"}) {
        items.append({{"path", folder.path() + "/Documents/" + name},
                      {"fileSize", size},
                      {"contentChangeDate", QDateTime(QDate(2024, 3, 1), QTime(9, 30))}});
        size *= 2048;
      }
      KvFileVersionConflictSheet sheet(&manager, items,
                                       std::make_shared<KvCCloudFileVersions>(aside.path()));
      sheet.show();
      QApplication::processEvents();
      save(sheet.window(), "sheet_database_ids", theme);
    }
    {
      KvUpdateAndReplaceGuiCtrl progress;
      progress.showGui();
      progress.showStatusString(kvp::tr("_ICLOUD_HINT_DATABASE_DOWNLOADING"));
      progress.showProgress(0.4);
      // The action is empty because the button is only pictured, not clicked.
      progress.showCancelButtonWithAction([] {});
      QApplication::processEvents();
      save(progress.window(), "progress", theme);
      // The same window goes on to its second state, so the button shown for the first picture has
      // to be taken away again.
      progress.hideCancelButton();
      progress.showStatusString(kvp::tr("_ICLOUD_HINT_REPLACE"));
      progress.showIndeterminateProgress();
      QApplication::processEvents();
      save(progress.window(), "progress_replace", theme);
    }
    {
      const QUrl shared = manager.createNewDatabaseWithName("Shared");
      manager.createNewDatabaseWithName("Household");
      KvDatabaseGuiCtrl ctrl;
      ctrl.showDatabaseManagerGui(&manager);
      auto services = std::make_unique<GalleryArrivingServices>();
      // Set before the move below, after which this pointer is empty.
      services->connected = shared;
      ctrl.databasesView()->setServices(std::move(services));
      QApplication::processEvents();
      save(ctrl.window(), "tiles", theme);
      ctrl.closeDatabaseManagerGui();
    }
  }
  // Five windows at two ratios in two themes: 5 * 2 * 2 = 20.
  EXPECT_EQ(count, 20);
  // Put back before the temporary resources folder is deleted at the end of the test, and before
  // the colours are loaded again below.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

}  // namespace
