// The database tile: icon and border colour by state, the lines it shows, clicks and layout.
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "KvDatabaseView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvTitleLabel.h"
#include "TestEnvironment.h"

namespace {

// EXPECT_EQ compares colours exactly, so these components have to match the tile's own blue and
// not just look alike.
const QColor kTileBlue = QColor::fromRgbF(0.278f, 0.537f, 0.827f, 1.0f);

// Builds the dictionary of a local database with each given flag set to true. A flag left out is
// absent rather than false, so localTile({"isOpen"}) holds just isLocalDB, name, url and isOpen.
QVariantMap localTile(std::initializer_list<const char*> flags) {
  QVariantMap d{
      {"isLocalDB", true}, {"name", "Home"}, {"url", QUrl::fromLocalFile("/tmp/x/Home.kvdb")}};
  for (const char* flag : flags) d[flag] = true;
  return d;
}

// Records the actions a tile sends.
class TileActionLog : public KvDatabaseViewTarget {
 public:
  QStringList calls;
  void singleClickOnDBCell(KvDatabaseView&) override { calls << "single"; }
  void doubleClickOnDBCell(KvDatabaseView&) override { calls << "double"; }
  void singleRightClickOnDBCell(KvDatabaseView&) override { calls << "right"; }
};

}  // namespace

// The rows run from the strongest rule to the weakest, and extra flags in a row show what they
// lose to. A database marked for both iCloud and WLAN gets the warning icon although it is also
// open and encrypted. The two rows with only iCloudSyncMark and isOpen differ in the query result:
// a missing cloud connection turns the border orange only when the first query succeeded,
// otherwise it stays blue.
TEST(DatabaseTile, IconAndBorderColourFollowTheFirstMatchingRow) {
  const QColor orange = KvColor::orangeColor().systemColor();
  const QColor c = KvColor::kavaroNormalTextColor().systemColor();
  const struct {
    std::initializer_list<const char*> flags;
    bool querySucceeded;
    const char* icon;
    QColor border;  // invalid: the icon's own
  } rows[] = {
      {{"iCloudSyncMark", "isWifiSyncd", "isOpen", "isEncrypted"}, true, "warning.svg", QColor()},
      {{"iCloudSyncMark", "isOpen", "iCloudConnectionFound"},
       true,
       "database_open_cloud.svg",
       kTileBlue},
      {{"iCloudSyncMark", "isOpen"}, false, "database_open_cloud.svg", kTileBlue},
      {{"iCloudSyncMark", "isOpen"}, true, "database_open_cloud.svg", orange},
      {{"iCloudSyncMark", "iCloudConnectionFound", "runningiCloudUpdate"},
       true,
       "database_cloud.svg",
       kTileBlue},
      {{"iCloudSyncMark", "iCloudConnectionFound"}, true, "database_cloud.svg", c},
      {{"iCloudSyncMark"}, true, "database_cloud.svg", orange},
      {{"isOpen", "isWifiSyncd", "isEncrypted"},
       true,
       "database_open_encrypted_wifi.svg",
       kTileBlue},
      {{"isOpen", "isEncrypted"}, true, "database_open_encrypted.svg", kTileBlue},
      {{"isOpen", "isWifiSyncd"}, true, "database_open_wifi.svg", kTileBlue},
      {{"isOpen"}, true, "database_open.svg", kTileBlue},
      {{"WiFiSyncRunning", "isEncrypted"}, true, "database_encrypted_wifi.svg", kTileBlue},
      {{"WiFiSyncRunning"}, true, "database_wifi.svg", kTileBlue},
      {{"isEncrypted", "isWifiSyncd"}, true, "database_encrypted_wifi.svg", c},
      {{"isEncrypted"}, true, "database_encrypted.svg", QColor()},
      {{"isWifiSyncd"}, true, "database_wifi.svg", c},
      {{}, true, "database.svg", QColor()},
  };
  for (const auto& row : rows) {
    KvDatabaseView tile;
    // Set ahead of the dictionary, so that the refresh the dictionary causes already works with
    // this answer.
    tile.setFirstiCloudQuerySucceeded(row.querySucceeded);
    tile.setDataDict(localTile(row.flags));
    EXPECT_EQ(tile.iconName(), row.icon) << row.icon;
    // Two default-built colours compare equal, so an invalid entry in the table demands that the
    // tile sets no border colour of its own.
    EXPECT_EQ(tile.iconBorderColor(), row.border) << row.icon;
    // The name would match even if the picture could not be loaded, so the data is checked as
    // well.
    EXPECT_TRUE(tile.imageView()->svgData()) << row.icon << " is a resource";
  }
  // Enabled and dimmed are separate columns because they part ways: a downloading cloud database
  // is disabled at full colour, while a converting local one is disabled and dimmed.
  const struct {
    QVariantMap dict;
    const char* icon;
    bool enabled;
    bool dimmed;
  } others[] = {
      {{{"isNewDatabaseCell", true}, {"name", "New"}}, "database_add.svg", true, false},
      {{{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/c/A.kvdb"}}, "cloud.svg", true, false},
      // Downloading: ignores clicks but keeps full colour.
      {{{"isiCloudDB", true}, {"filePathOfiCloudDatabase", "/c/A.kvdb"}, {"isDownloading", true}},
       "cloud.svg",
       false,
       false},
      {{{"isLocalDB", true}, {"isImportingDatabase", true}}, "database.svg", false, true},
  };
  for (const auto& row : others) {
    KvDatabaseView tile;
    tile.setDataDict(row.dict);
    EXPECT_EQ(tile.iconName(), row.icon);
    EXPECT_EQ(tile.isEnabled(), row.enabled) << row.icon;
    // The exact alpha is left open; anything below 0.9 counts as dimmed.
    EXPECT_EQ(tile.iconMainColor().alphaF() < 0.9, row.dimmed) << row.icon;
    // The tile is never shown here, so isVisible would be false in each row; isVisibleTo asks
    // whether the label would appear along with the tile.
    EXPECT_EQ(tile.changeLabel()->isVisibleTo(&tile), tile.isLocalDatabase()) << row.icon;
  }
}

TEST(DatabaseTile, SecondLineAndNameShowWhatTheDictionarySays) {
  const QDateTime opened(QDate(2026, 3, 5), QTime(14, 7));
  const struct {
    QVariantMap dict;
    QString title;
    QString second;  // "*…" means: contains
  } rows[] = {
      {{{"isLocalDB", true},
        {"isImportingDatabase", true},
        {"importProgress", 0.4567},
        {"name", "Alpha"}},
       "Alpha",
       "Converting…\n45.67 %"},
      {{{"isLocalDB", true}, {"isImportingDatabase", true}}, "???", ""},
      {{{"isLocalDB", true}, {"name", ""}, {"runningiCloudUpdate", true}},
       "???",
       "Updating from iCloud…"},
      {{{"isLocalDB", true}, {"name", "Home"}, {"modificationDate", opened}}, "Home", "*2026"},
      {{{"isLocalDB", true}, {"name", "Home"}}, "Home", ""},
  };
  for (const auto& row : rows) {
    KvDatabaseView tile;
    tile.setDataDict(row.dict);
    EXPECT_EQ(tile.titleLabel()->text(), row.title);
    const QString second = tile.changeLabel()->text();
    // The wording of a date depends on the locale, so only its parts are checked. The text after
    // the star is not read: year and time are fixed below to match `opened`, and a new starred row
    // needs the same date. Looking for 14:07 also pins the 24-hour form.
    if (row.second.startsWith('*')) {
      EXPECT_TRUE(second.startsWith("Last opened:\n")) << second.toStdString();
      EXPECT_TRUE(second.contains("2026")) << second.toStdString();
      EXPECT_TRUE(second.contains("14:07")) << second.toStdString();
    } else {
      EXPECT_EQ(second, row.second);
    }
  }
}

// The second line of a local database's tile shows when it was last opened, whole: the date and
// its time on one line of the label, in the languages whose long dates are longest.
TEST(DatabaseTile, TheLastOpenedDateAndTimeFitTheTile) {
  const QLocale previous;
  // A long month name, a two-digit day and a four-digit time make for a wide line.
  const QDateTime opened(QDate(2026, 9, 27), QTime(23, 58));
  for (const char* name : {"en_US", "de_DE", "de_CH", "fr_FR", "es_ES", "nl_NL"}) {
    SCOPED_TRACE(name);
    // Has to come before the dictionary is set, since the date is turned into text then.
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    KvDatabaseView tile;
    tile.setDataDict({{"isLocalDB", true}, {"name", "Home"}, {"modificationDate", opened}});
    const KvLabel* label = tile.changeLabel();
    const QStringList lines = label->text().split(u'\n');
    // Fatal, because lines[1] is read next and would be out of range if the line break were
    // missing.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(u"2026")) << lines[1].toStdString();
    const QFontMetricsF metrics(label->font());
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
    // Both lines must fit in height as well, with one pixel of tolerance: at the label height of
    // 30 a line spacing of up to 15.5 passes.
    EXPECT_LE(2 * metrics.lineSpacing(), label->height() + 1);
  }
  // The default locale belongs to the whole process; without this, later tests would format in
  // nl_NL, the last one tried.
  QLocale::setDefault(previous);
}

// Hands the click count straight to the tile, without any timing. A count of 2 therefore logs
// "double" alone, whereas a real double click logs "single" first. Triple clicks and double right
// clicks send nothing.
TEST(DatabaseTile, ClicksCountAndDisabledTilesIgnoreThem) {
  const struct {
    int count;
    bool right;
    const char* expected;
  } rows[] = {{1, false, "single"},
              {2, false, "double"},
              {3, false, ""},
              {1, true, "right"},
              {2, true, ""}};
  for (const auto& row : rows) {
    TileActionLog log;
    KvDatabaseView tile;
    tile.setTarget(&log);
    tile.setDataDict(localTile({}));
    if (row.right)
      tile.rightMouseUpWithClickCount(row.count);
    else
      tile.mouseUpWithClickCount(row.count);
    EXPECT_EQ(log.calls.join(','), row.expected) << row.count;
  }
  // A disabled tile (a conversion) sends nothing.
  TileActionLog log;
  KvDatabaseView tile;
  tile.setTarget(&log);
  tile.setDataDict({{"isLocalDB", true}, {"isImportingDatabase", true}});
  // Qt withholds mouse events from disabled widgets, but these direct calls bypass that, so the
  // tile itself has to refuse them.
  tile.mouseUpWithClickCount(1);
  tile.rightMouseUpWithClickCount(1);
  EXPECT_TRUE(log.calls.isEmpty());
}

TEST(DatabaseTile, RealMouseClicksCountByPressTiming) {
  TileActionLog log;
  KvDatabaseView tile;
  tile.setTarget(&log);
  tile.setDataDict(localTile({}));
  tile.show();
  // A double click: both actions at the second release.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(80, 50));
  // Follows the first click at once, so that its press falls within the double-click time.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(80, 50));
  EXPECT_EQ(log.calls.join(','), "single,double");
  // A lone click (on a tile not clicked before) is told once the double-click time has passed.
  log.calls.clear();
  // A fresh tile has no earlier presses; on the first one this click could be counted together
  // with the two before it.
  KvDatabaseView lone;
  lone.setTarget(&log);
  lone.setDataDict(localTile({}));
  lone.show();
  QTest::mouseClick(&lone, Qt::LeftButton, {}, QPoint(80, 50));
  // Checked before any waiting: a tile that reported a single click straight at the release would
  // fail here.
  EXPECT_TRUE(log.calls.isEmpty());
  EXPECT_TRUE(kvtest::waitUntil([&] { return !log.calls.isEmpty(); }));
  EXPECT_EQ(log.calls.join(','), "single");
}

TEST(DatabaseTile, WindowSystemDoubleClicksOpenAndQuickClicksSelect) {
  // Through the tile's window as the window system delivers them: the second press of a double
  // click arrives as a double-click event only.
  const struct {
    const char* name;
    bool doubleClick;
    const char* expected;
  } rows[] = {{"double click", true, "single,double"},
              {"quick click (press and release in the same millisecond)", false, "single"}};
  for (const auto& row : rows) {
    TileActionLog log;
    KvDatabaseView tile;
    tile.setTarget(&log);
    tile.setDataDict(localTile({}));
    tile.show();
    // The events below go to the native window, which exists only once the tile is shown and must
    // be on screen to take them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    QWindow* window = tile.windowHandle();
    if (row.doubleClick) {
      QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(80, 50));
    } else {
      QTest::mousePress(window, Qt::LeftButton, {}, QPoint(80, 50));
      QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(80, 50), 1);
    }
    // Waits for the whole expected log and not just for a first entry, since "single" comes before
    // "double".
    EXPECT_TRUE(kvtest::waitUntil([&] { return log.calls.join(',') == row.expected; }))
        << row.name << ": " << log.calls.join(',').toStdString();
  }
}

TEST(DatabaseTile, TheSameDictionaryIsNotRefreshedAndTheLayoutIsFixed) {
  KvDatabaseView tile;
  const QVariantMap dict = localTile({});
  tile.setDataDict(dict);
  // Kept as a baseline, so the test doesn't depend on how many refreshes the first dictionary
  // causes.
  const int refreshed = tile.refreshCount();
  tile.setDataDict(dict);
  EXPECT_EQ(tile.refreshCount(), refreshed);
  tile.setDataDict(localTile({"isOpen"}));
  EXPECT_EQ(tile.refreshCount(), refreshed + 1);
  // The numbers fit a tile 160 wide: 56 + 48 + 56 centres the icon, and 4 + 152 + 4 leaves the
  // labels their margins. Downwards, gaps of 4 separate the parts: the title starts at 4 + 48 + 4
  // = 56, the second line at 56 + 20 + 4 = 80.
  EXPECT_EQ(tile.imageView()->geometry(), QRect(56, 4, 48, 48));
  EXPECT_EQ(tile.titleLabel()->geometry(), QRect(4, 56, 152, 20));
  EXPECT_EQ(tile.changeLabel()->geometry(), QRect(4, 80, 152, 30));
  // Without a second line the title reaches the bottom.
  tile.setDataDict({{"isNewDatabaseCell", true}, {"name", "New"}});
  // The title grows from 20 to 50 in height and now ends at 106, taking over space the second line
  // used.
  EXPECT_EQ(tile.titleLabel()->geometry(), QRect(4, 56, 152, 50));
}
