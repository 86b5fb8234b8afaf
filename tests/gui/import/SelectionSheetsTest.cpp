/*
 * Works two selection sheets with clicks and keys: one picks the database for an import file, the
 * other picks a waiting import file of an open database. The sheet tests create a controller, give
 * it a window, show it and then use the list and buttons of its selection view. A controller goes
 * away on a later turn of the event loop, so the tests hold it in a QPointer and wait for that to
 * become null before they check what the callback delivered.
 */
#include "ImportSheetTestSupport.h"

#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvImportDatabaseSelectionGuiCtrl.h"
#include "KvImportFileSelectionGuiCtrl.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"

using namespace importsheettest;

namespace {

// The row's rectangle does not take scrolling into account, so the offset is subtracted to get the
// point in the widget: a row centred at 250 in a list scrolled by 200 is clicked at 50.
void clickListRow(KvImportSelectionView& view, int row) {
  KvOsxTableView* list = view.tableView()->osxTableView();
  const QRectF rect = list->rectOfRow(row);
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier,
                    QPoint(int(rect.center().x()), int(rect.center().y() - list->scrollOffset())));
}

// Builds each row's cell through the data source and reads the name from it, so the result is what
// the list would draw and not the controller's own data. A cell of another type is skipped, which
// makes the result shorter than the number of rows.
QStringList rowNames(KvImportSelectionView& view) {
  QStringList names;
  KvTableView* table = view.tableView();
  for (int row = 0; row < table->numberOfRows(); ++row) {
    // The unique_ptr takes over the cell, which has to be freed here because it is never put into
    // the table.
    std::unique_ptr<QWidget> cell(table->dataSource()->viewForRow(*table, row));
    if (auto* named = dynamic_cast<KvImportSelectionCellView*>(cell.get())) names << named->name();
  }
  return names;
}

// A database manager on a temporary folder and a window to show its sheets on.
class DatabaseSelectionFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    manager = std::make_unique<KvCDatabaseManager>(folder.path(), nullptr);
    window.resize(800, 600);
    window.show();
  }
  void TearDown() override {
    // Events still posted get a few turns while the manager exists, since the controllers were
    // given a plain pointer to it.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    manager.reset();
  }
  // A waiting copy of an import file, as the manager makes for a file opened from outside.
  QUrl waitingCopy(const QString& name) {
    const QString dir = manager->tempFilesForImportFolderURL().toLocalFile();
    // mkpath also succeeds when the folder is already there, so several copies can be made in one
    // test.
    EXPECT_TRUE(QDir().mkpath(dir));
    QFile file(QDir(dir).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Date;Amount\n");
    file.close();
    return QUrl::fromLocalFile(file.fileName());
  }

  // Declared before the manager: members are destroyed in reverse order, so the folder outlives
  // the manager even without the reset in TearDown.
  QTemporaryDir folder;
  std::unique_ptr<KvCDatabaseManager> manager;
  QWidget window;
};

}  // namespace

// The databases are listed by their readable names, none selected; a selected row enables
// Select, which hands over the database and the file; Cancel removes the waiting copy.
TEST_F(DatabaseSelectionFixture, ChoosesTheDatabaseOfAFile) {
  const QUrl household = manager->createNewDatabaseWithName(QStringLiteral("Household"));
  const QUrl club = manager->createNewDatabaseWithName(QStringLiteral("Club"));
  ASSERT_FALSE(household.isEmpty());
  ASSERT_FALSE(club.isEmpty());
  const QUrl copy = waitingCopy(QStringLiteral("bank.csv"));
  // The callback writes to both by reference, so they have to outlive the controller; the wait on
  // the QPointer below ensures that.
  QUrl chosen;
  QVariant context;
  auto* ctrl = new KvImportDatabaseSelectionGuiCtrl(
      manager.get(), copy, &window,
      [&](const QUrl& database, const QVariant& info) {
        chosen = database;
        context = info;
      },
      QVariant(copy), &window);
  QPointer<QObject> alive(ctrl);
  ctrl->setWindowToShowIn(&window);
  ctrl->show();
  KvImportSelectionView* view = ctrl->selectionView();
  EXPECT_EQ(view->width(), 300);
  // Sorted because the test does not rely on the order in which the manager lists its databases.
  QStringList names = rowNames(*view);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Club", "Household"}));
  EXPECT_EQ(view->selectedRow(), -1);
  EXPECT_FALSE(view->okButton()->isEnabled());
  clickListRow(*view, 1);
  EXPECT_TRUE(view->okButton()->isEnabled());
  // Taken before the click, while the controller surely exists, and by row, because row 1 may be
  // either database.
  const QUrl expected = ctrl->databasesToShow().at(1);
  QTest::mouseClick(view->okButton(), Qt::LeftButton);
  EXPECT_TRUE(chosen.isEmpty());  // on a later turn, after the sheet ended
  ASSERT_TRUE(waitFor([&] { return alive.isNull(); }));
  EXPECT_EQ(chosen, expected);
  EXPECT_EQ(context.toUrl(), copy);
  // Choosing a database must leave the copy in place, as its URL was just handed over; the second
  // sheet starts from the same file.
  EXPECT_TRUE(QFile::exists(copy.toLocalFile()));

  // The callback fails the test if it is called at all, so Escape has to end the sheet without a
  // choice, just like Cancel.
  auto* second = new KvImportDatabaseSelectionGuiCtrl(
      manager.get(), copy, &window, [&](const QUrl&, const QVariant&) { FAIL(); }, QVariant(copy),
      &window);
  QPointer<QObject> secondAlive(second);
  second->setWindowToShowIn(&window);
  second->show();
  QTest::keyClick(second->sheetWindow(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return secondAlive.isNull(); }));
  EXPECT_FALSE(QFile::exists(copy.toLocalFile()));
}

// A long explanatory text makes the sheet taller, never wider.
TEST(ImportSelectionView, GrowsTallerForLongTexts) {
  KvImportSelectionView view(QRectF(0, 0, 300, 200));
  view.setSelectionInfoText(QStringLiteral("Short."));
  const double shortHeight = view.neededHeightForWidth(300).value_or(0);
  // Each of the 40 spaces becomes the 13 characters of "longer words ", 520 in all, with places to
  // wrap. The inserted spaces are not replaced again.
  view.setSelectionInfoText(
      QString(40, QLatin1Char(' ')).replace(QLatin1String(" "), QLatin1String("longer words ")));
  // A missing height counts as 0 and so fails the comparison.
  EXPECT_GT(view.neededHeightForWidth(300).value_or(0), shortHeight);
  EXPECT_EQ(view.width(), 300);
}

// The waiting CSV files of the database are listed by name; an empty folder leaves Select
// disabled, and Cancel lets the CSV queue go on.
TEST_F(ImportSheetFixture, FileSelectionListsTheWaitingCSVFiles) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QUrl delivered;
  {
    auto* empty = new KvImportFileSelectionGuiCtrl(
        db.get(), 0, window, [&](const QUrl& file, const QVariant&) { delivered = file; },
        QVariant(), window);
    QPointer<QObject> alive(empty);
    empty->setWindowToShowIn(window->mainWindow());
    empty->show();
    EXPECT_EQ(empty->selectionView()->tableView()->numberOfRows(), 0);
    EXPECT_FALSE(empty->selectionView()->okButton()->isEnabled());
    QTest::mouseClick(empty->selectionView()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return alive.isNull(); }));
    EXPECT_FALSE(db->isAnyImportRunning());
  }
  // Saved only after the first sheet has closed, because that one has to find the folder empty.
  const QUrl kept = db->saveFileForImportTemporary(writeFile(QStringLiteral("june.csv"), "a;b\n"));
  ASSERT_FALSE(kept.isEmpty());
  auto* ctrl = new KvImportFileSelectionGuiCtrl(
      db.get(), 0, window, [&](const QUrl& file, const QVariant&) { delivered = file; }, QVariant(),
      window);
  QPointer<QObject> alive(ctrl);
  ctrl->setWindowToShowIn(window->mainWindow());
  ctrl->show();
  ASSERT_EQ(rowNames(*ctrl->selectionView()).size(), 1);
  // Only the ending is checked here; that the row stands for the right file is shown by the
  // delivered URL below.
  EXPECT_TRUE(rowNames(*ctrl->selectionView()).first().endsWith(QStringLiteral(".csv")));
  EXPECT_FALSE(ctrl->selectionView()->okButton()->isEnabled());
  clickListRow(*ctrl->selectionView(), 0);
  QTest::mouseClick(ctrl->selectionView()->okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return alive.isNull(); }));
  EXPECT_EQ(delivered.fileName(), kept.fileName());
}

// A database whose folder name has no readable part after " - " is listed as an untitled one;
// clearing the selection disables Select again.
TEST_F(DatabaseSelectionFixture, AnUnnamedDatabaseAndAClearedSelection) {
  const QUrl made = manager->createNewDatabaseWithName(QStringLiteral("Club"));
  ASSERT_FALSE(made.isEmpty());
  // absolutePath gives the parent folder, so the database stays where it was and only its own name
  // changes.
  const QString unnamed =
      QFileInfo(made.toLocalFile()).absolutePath() + QStringLiteral("/Club.kvdb");
  ASSERT_TRUE(QDir().rename(made.toLocalFile(), unnamed));
  // The rename bypassed the manager, so it has to read its folder again before a sheet is built
  // from its list.
  manager->reloadAvailableDatabases();
  const QUrl copy = waitingCopy(QStringLiteral("bank.csv"));
  auto* ctrl = new KvImportDatabaseSelectionGuiCtrl(
      manager.get(), copy, &window, [](const QUrl&, const QVariant&) {}, QVariant(copy), &window);
  QPointer<QObject> alive(ctrl);
  ctrl->setWindowToShowIn(&window);
  ctrl->show();
  KvImportSelectionView* view = ctrl->selectionView();
  ASSERT_EQ(ctrl->databasesToShow().size(), 1);
  EXPECT_EQ(rowNames(*view), QStringList{"Account without title"});
  clickListRow(*view, 0);
  EXPECT_TRUE(view->okButton()->isEnabled());
  // Row -1 stands for no selection, the same value that selectedRow reports on a fresh sheet.
  ctrl->selectRow(-1);
  EXPECT_FALSE(view->okButton()->isEnabled());
  QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return alive.isNull(); }));
}
