// The windows of the cloud folder: the progress window of an update or replace run, the row cell
// of conflicting databases and the conflict sheet in both its modes.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QTimeZone>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <gtest/gtest.h>

#include "KeyedArchiver.h"
#include "KvButton.h"
#include "KvCCloudFileVersions.h"
#include "KvCDatabaseManager.h"
#include "KvDatabaseConflictCell.h"
#include "KvFileVersionCell.h"
#include "KvFileVersionConflictSheet.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvUpdateAndReplaceGuiCtrl.h"
#include "KvView.h"
#include "ViewInterface.h"

namespace {

// Reads the frame from the KvView behind the widget as a QRectF, not from QWidget::geometry(). The
// widget must therefore have such a view; the progress bar is compared through geometry() instead.
QRectF frameOf(const QWidget* widget) { return kvp::ViewInterface::viewOf(widget)->frame(); }

// Creates missing parent folders, so a package folder comes into being with its first file.
// ASSERT_TRUE returns from this helper alone and requires it to be void: after a failed open the
// calling test records the failure but runs on.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty text also
// proves that the file exists.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Walks all subfolders and counts hidden files too, but not the folders themselves. A package made
// with two conflict copies counts 4: the store, the metadata and the copies.
int filesBelow(const QString& root) {
  int count = 0;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

// A package of the cloud folder with its store, external metadata and `copies` conflict copies
// of the store left by another device.
QString conflictedPackage(const QString& folder, int copies) {
  const QString package = folder + "/C1 - Home.kvdb";
  writeFile(package + "/store.kvcryptdata", "current");
  // The stored date is 1000000000 seconds after 1970, in September 2001. It lies so far back that
  // a date rewritten during a test cannot be mistaken for it.
  writeFile(package + "/externalMetadata.kvmetadata",
            kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{
                {"lastModified", QDateTime::fromSecsSinceEpoch(1000000000, QTimeZone::utc())},
                {"databaseModelVersion", 3}}));
  // Numbers start at 1 and fill both places of the name: i = 1 gives
  // store.sync-conflict-20240102-101010-DEVICE2.kvcryptdata with the content "copy 2". Up to nine
  // copies keep the date part at eight digits.
  for (int i = 0; i < copies; ++i)
    writeFile(
        package + QString("/store.sync-conflict-2024010%1-101010-DEVICE%1.kvcryptdata").arg(i + 1),
        "copy " + QByteArray::number(i + 1));
  return package;
}

}  // namespace

// Follows one controller through its whole life. The window exists only between showGui and
// closeGui, and calls made outside that span must neither build anything nor fail.
TEST(CloudWindowsTest, ProgressWindowLayoutAndLifetime) {
  KvUpdateAndReplaceGuiCtrl gui;
  int cancels = 0;
  // Before showGui nothing is built and nothing changes.
  gui.showProgress(0.5);
  gui.showStatusString("early");
  gui.showCancelButtonWithAction([&] { ++cancels; });
  EXPECT_EQ(gui.window(), nullptr);
  EXPECT_EQ(gui.progressIndicator(), nullptr);

  gui.showGui();
  QWidget* window = gui.window();
  ASSERT_NE(window, nullptr);
  gui.showGui();
  EXPECT_EQ(gui.window(), window) << "a second showGui keeps the window";
  EXPECT_TRUE(gui.statusLabel()->text().isEmpty());
  gui.showProgress(0.5);
  ASSERT_NE(gui.progressIndicator(), nullptr);
  // Compares the value with half the maximum, so the test does not depend on the range the bar
  // uses.
  EXPECT_EQ(gui.progressIndicator()->value() * 2, gui.progressIndicator()->maximum());
  EXPECT_EQ(frameOf(gui.cloudImageView()), QRectF(8, 8, 384, 134));
  EXPECT_EQ(gui.progressIndicator()->geometry(), QRect(8, 158, 384, 20));
  EXPECT_EQ(frameOf(gui.statusLabel()), QRectF(8, 208, 384, 84));
  QProgressBar* bar = gui.progressIndicator();
  gui.showIndeterminateProgress();
  EXPECT_EQ(gui.progressIndicator(), bar) << "the same bar, now without a value";
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so the maximum
  // tells the indeterminate state from a bar at zero.
  EXPECT_EQ(bar->maximum(), 0);

  int second = 0;
  gui.showCancelButtonWithAction([&] { ++cancels; });
  KvButton* button = gui.cancelButton();
  gui.showCancelButtonWithAction([&] { ++second; });
  EXPECT_EQ(gui.cancelButton(), button) << "one button";
  // Placed at (8, 208, 384, 22); the button grows to its bezel's least height of 24.
  EXPECT_EQ(frameOf(button), QRectF(2, 208, 396, 24));
  // The label makes room for the button: its top moves down by 30, from 208 to 238, and its height
  // shrinks by the requested button height, 84 - 22 = 62.
  EXPECT_EQ(frameOf(gui.statusLabel()), QRectF(8, 238, 384, 62));
  // Two earlier actions count on cancels, the one given before showGui and the one replaced since.
  // A count of 0 after the click shows that neither of them was kept.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(second, 1) << "the last action";
  gui.hideCancelButton();
  EXPECT_EQ(gui.cancelButton(), nullptr);
  EXPECT_EQ(frameOf(gui.statusLabel()), QRectF(8, 208, 384, 84));
  gui.hideProgress();
  EXPECT_EQ(gui.progressIndicator(), nullptr);

  gui.closeGui();
  EXPECT_EQ(gui.window(), nullptr);
  gui.showProgress(1);
  gui.showStatusString("late");
  EXPECT_EQ(gui.window(), nullptr);
  EXPECT_EQ(gui.progressIndicator(), nullptr);
}

// Each label takes half of the cell's height and is inset by 8 points on both sides. A cell of 300
// by 40 gives labels of 284 by 20.
TEST(CloudWindowsTest, ConflictCellHalves) {
  KvDatabaseConflictCell cell(QRectF(0, 0, 300, 40));
  cell.setDeviceName("Laptop");
  cell.setModificationDateString("01/02/24");
  EXPECT_EQ(frameOf(cell.deviceNameLabel()), QRectF(8, 0, 284, 20));
  EXPECT_EQ(frameOf(cell.modificationDateLabel()), QRectF(8, 20, 284, 20));
  // A new frame must lay the labels out at once, without the cell being shown: 200 - 16 = 184
  // wide, and 44 / 2 = 22 for both the height and the top of the lower label.
  cell.setFrame(QRectF(0, 0, 200, 44));
  EXPECT_EQ(frameOf(cell.modificationDateLabel()), QRectF(8, 22, 184, 22));
  cell.setDeviceName(QString());
  EXPECT_EQ(cell.deviceNameLabel()->text(), QString());

  KvFileVersionCell versionCell(QRectF(0, 0, 400, 44));
  EXPECT_EQ(versionCell.deviceNameLabel()->text(), "-");
  KvCFileVersionsInterface::Version version;
  version.url = QUrl::fromLocalFile("/x");
  versionCell.setFileVersionObj(version);
  EXPECT_EQ(versionCell.deviceNameLabel()->text(), "???");
  version.localizedName = "C1 - Home.kvdb";
  version.computerName = "Laptop";
  // Cuts the five characters "C1 - " off the front. The function does not touch the extension, so
  // the missing ".kvdb" in the expected text is the cell's own work.
  versionCell.setNameOfVersion([](const QString& name) { return name.mid(5); });
  versionCell.setFileVersionObj(version);
  EXPECT_EQ(versionCell.deviceNameLabel()->text(), "Laptop (Home)");
}

TEST(CloudWindowsTest, SizesOfCandidates) {
  struct Case {
    double bytes;
    const char* text;
  };
  // The cases sit at the edges of the units. 1536 bytes are 1.5 KB and round up to 2, exactly 1024
  // bytes still count as bytes, and 2147483648 stays in MB because no larger unit is used. That
  // last value is also one more than a signed 32-bit integer can hold.
  for (const Case& c : {Case{1536, " (2 KB)"}, Case{3145728, " (3 MB)"}, Case{800, " (800 Bytes)"},
                        Case{2147483648.0, " (2048 MB)"}, Case{1024, " (1024 Bytes)"}})
    EXPECT_EQ(KvFileVersionConflictSheet::sizeText(c.bytes, true), QString(c.text)) << c.bytes;
  // The second argument only controls the leading space, which separates the size from a date
  // written before it.
  EXPECT_EQ(KvFileVersionConflictSheet::sizeText(1536, false), "(2 KB)");
}

TEST(CloudWindowsTest, ChoosingACopyReplacesAndRewritesTheDate) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  const QString package = conflictedPackage(folder.path(), 2);
  // Counted before the sheet exists. Later the files of both folders are added up, so a file moved
  // aside still counts and a deleted one would lower the sum.
  const int filesBefore = filesBelow(folder.path());
  KvCDatabaseManager manager(QDir::tempPath() + "/kv-sheet-base", nullptr);
  KvFileVersionConflictSheet sheet(QUrl::fromLocalFile(package),
                                   std::make_shared<KvCCloudFileVersions>(aside.path()), &manager);
  int actions = 0;
  sheet.setAction([&] { ++actions; });
  sheet.show();
  ASSERT_EQ(sheet.allConflicts().size(), 3);
  EXPECT_TRUE(sheet.allConflicts()[0].isCurrent) << "the current version first";
  EXPECT_TRUE(sheet.autoCheckTimerRunning());
  EXPECT_EQ(sheet.tableView()->numberOfRows(), 3);

  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 0) << "nothing selected";
  // Row 0 is the current version and the copies follow it, so row 2 stands for the file with the
  // content "copy 2".
  sheet.tableView()->osxTableView()->selectRowIndexes({2}, false);
  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(readFile(package + "/store.kvcryptdata"), "copy 2");
  EXPECT_EQ(filesBelow(folder.path()) + filesBelow(aside.path()), filesBefore) << "nothing deleted";
  // Asks a new object on the same folder instead of the one the sheet holds, so the answer does
  // not come from state kept inside the sheet.
  EXPECT_TRUE(KvCCloudFileVersions(aside.path())
                  .unresolvedConflictVersionsOfItemAtURL(QUrl::fromLocalFile(package))
                  .isEmpty());
  // The new date, read back by python's plistlib from the keyed archive.
  QProcess python;
  // NS.time counts seconds from 1 January 2001, and 978307200 is the distance from there to the
  // Unix epoch. The script prints 1 if the first date in the archive is less than 120 seconds from
  // now, which the date of 2001 written with the package cannot be.
  python.start("/usr/bin/python3",
               {"-c",
                "import plistlib,sys,time\n"
                "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                "t=[o['NS.time'] for o in d['$objects'] if isinstance(o,dict) and 'NS.time' in o]\n"
                "print(int(abs(t[0]+978307200-time.time())<120))",
                package + "/externalMetadata.kvmetadata"});
  // The process runs on its own, so its output is complete only after it has ended. The wait gives
  // up after 30 seconds.
  python.waitForFinished(30000);
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), "1")
      << python.readAllStandardError().toStdString();
}

TEST(CloudWindowsTest, ChoosingTheCurrentVersionLeavesTheMetadataAlone) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  const QString package = conflictedPackage(folder.path(), 2);
  // Kept as raw bytes, so that any rewriting of the archive shows, even one that changes nothing
  // but the date.
  const QByteArray metadata = readFile(package + "/externalMetadata.kvmetadata");
  KvFileVersionConflictSheet sheet(QUrl::fromLocalFile(package),
                                   std::make_shared<KvCCloudFileVersions>(aside.path()), nullptr);
  int actions = 0;
  sheet.setAction([&] { ++actions; });
  sheet.show();
  // Row 0 keeps the store as it is, yet it is a full choice: the action runs and the conflict is
  // settled.
  sheet.tableView()->osxTableView()->selectRowIndexes({0}, false);
  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(readFile(package + "/store.kvcryptdata"), "current");
  EXPECT_EQ(readFile(package + "/externalMetadata.kvmetadata"), metadata);
  EXPECT_EQ(QDir(aside.path()).entryList(QDir::Files).size(), 2) << "the copies are set aside";
}

TEST(CloudWindowsTest, AFailedReplacementKeepsEverything) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  const QString package = conflictedPackage(folder.path(), 2);
  KvFileVersionConflictSheet sheet(QUrl::fromLocalFile(package),
                                   std::make_shared<KvCCloudFileVersions>(aside.path()), nullptr);
  int actions = 0;
  QList<KvErrorPtr> shown;
  sheet.setAction([&] { ++actions; });
  // Collects the errors in a list, so the test can count them.
  sheet.setErrorPresenter([&](const KvErrorPtr& error) { shown << error; });
  sheet.show();
  // The chosen copy is gone before the choice is made.
  QFile::remove(sheet.allConflicts()[1].url.toLocalFile());
  // Row 1 and allConflicts()[1] are the same version. The sheet still lists it although its file
  // has just been removed, so the failure comes up only when the choice is carried out.
  sheet.tableView()->osxTableView()->selectRowIndexes({1}, false);
  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(shown.size(), 1);
  EXPECT_NE(sheet.window(), nullptr) << "still open";
  EXPECT_EQ(readFile(package + "/store.kvcryptdata"), "current");
  // Two copies were written and the test itself removed one, so exactly one must still be reported
  // as unresolved.
  EXPECT_EQ(KvCCloudFileVersions(aside.path())
                .unresolvedConflictVersionsOfItemAtURL(QUrl::fromLocalFile(package))
                .size(),
            1)
      << "the other copy is not marked resolved";
}

TEST(CloudWindowsTest, AnotherDeviceResolvingClosesWithinATick) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  const QString package = conflictedPackage(folder.path(), 1);
  KvFileVersionConflictSheet sheet(QUrl::fromLocalFile(package),
                                   std::make_shared<KvCCloudFileVersions>(aside.path()), nullptr);
  int actions = 0;
  sheet.setAction([&] { ++actions; });
  sheet.show();
  // Run by hand while the copy is still there: a check that finds the conflict unsolved must leave
  // the sheet open and the action uncalled.
  sheet.checkIfConfictIsSolvedByOtherDevice();
  EXPECT_EQ(actions, 0);
  // Removes the only conflict copy from the package, which is how a solution made elsewhere looks
  // on this device.
  QDir(package).remove(QFileInfo(sheet.allConflicts()[1].url.toLocalFile()).fileName());
  QElapsedTimer clock;
  clock.start();
  // The sheet's timer can fire only while events are processed, so the loop keeps doing that. The
  // limit of 3000 ms ends it if the action never comes.
  while (actions == 0 && clock.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(actions, 1);
  // Stricter than the limit of the loop: a sheet that closes after two seconds has run its action
  // but still fails here.
  EXPECT_LT(clock.elapsed(), 1600);
}

// In this mode the candidates are whole packages that share the ID before " - ". Both A and B
// occur twice in the list; only the group whose ID comes first is offered.
TEST(CloudWindowsTest, DatabaseIDModeListsTheFirstSharedIDAndSetsTheOthersAside) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  KvCDatabaseManager manager(QDir::tempPath() + "/kv-sheet-base", nullptr);
  QList<QVariantMap> items;
  for (const QString& name : {"B - Other.kvdb", "A - Home.kvdb", "A - Home 2.kvdb"}) {
    writeFile(folder.path() + "/" + name + "/store.kvcryptdata", "x");
    items.append({{"path", folder.path() + "/" + name},
                  {"fileSize", 1536},
                  {"contentChangeDate", QDateTime::currentDateTimeUtc()}});
  }
  // This item has no folder on disk and no change date. Its row text is therefore the size alone,
  // without the leading space.
  items.append({{"path", folder.path() + "/B - Twice.kvdb"}, {"fileSize", 800}});
  KvFileVersionConflictSheet sheet(&manager, items,
                                   std::make_shared<KvCCloudFileVersions>(aside.path()));
  int actions = 0;
  sheet.setAction([&] { ++actions; });
  sheet.show();
  ASSERT_EQ(sheet.multiDBConflictDataArray().size(), 2) << "the B group came first";
  EXPECT_EQ(sheet.deviceNameForRow(0), "Other");
  EXPECT_TRUE(sheet.modificationDateStringForRow(0).endsWith(" (2 KB)"));
  EXPECT_EQ(sheet.modificationDateStringForRow(1), "(800 Bytes)");
  sheet.checkIfConfictIsSolvedByOtherDevice();
  EXPECT_EQ(actions, 0) << "no file versions in this mode";
  // The second candidate does not exist on disk: it cannot be moved, stays listed, error shown.
  QList<KvErrorPtr> shown;
  sheet.setErrorPresenter([&](const KvErrorPtr& error) { shown << error; });
  // Choosing "Other" means that "Twice" has to be moved aside. As that fails, the choice must not
  // count as made and both candidates stay.
  sheet.tableView()->osxTableView()->selectRowIndexes({0}, false);
  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(shown.size(), 1);
  EXPECT_EQ(sheet.multiDBConflictDataArray().size(), 2);
}

TEST(CloudWindowsTest, DatabaseIDModeChoiceMovesTheOthersAside) {
  QTemporaryDir folder;
  QTemporaryDir aside;
  KvCDatabaseManager manager(QDir::tempPath() + "/kv-sheet-base", nullptr);
  QList<QVariantMap> items;
  for (const QString& name : {"A - Home.kvdb", "A - Home 2.kvdb", "B - Other.kvdb"}) {
    // Each store holds the name of its own package, so the content found in the other folder later
    // proves which package was moved there.
    writeFile(folder.path() + "/" + name + "/store.kvcryptdata", name.toUtf8());
    items.append({{"path", folder.path() + "/" + name}, {"fileSize", 10}});
  }
  KvFileVersionConflictSheet sheet(&manager, items,
                                   std::make_shared<KvCCloudFileVersions>(aside.path()));
  int actions = 0;
  sheet.setAction([&] { ++actions; });
  sheet.show();
  ASSERT_EQ(sheet.multiDBConflictDataArray().size(), 2);
  // Row 1 is "A - Home 2.kvdb". The package left out of the choice moves as a whole folder, while
  // "B - Other.kvdb" shares its ID with no other item and must stay in place.
  sheet.tableView()->osxTableView()->selectRowIndexes({1}, false);
  sheet.chooseSelectedElement();
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(QFileInfo(folder.path() + "/A - Home 2.kvdb").isDir());
  EXPECT_FALSE(QFileInfo::exists(folder.path() + "/A - Home.kvdb"));
  EXPECT_EQ(readFile(aside.path() + "/A - Home.kvdb/store.kvcryptdata"), "A - Home.kvdb");
  EXPECT_TRUE(QFileInfo(folder.path() + "/B - Other.kvdb").isDir());
}
