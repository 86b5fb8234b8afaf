// The database grid: tiles from the core and the iCloud answers, layout, selection, the quick
// menu and its commands, the name dialogs and the delete questions.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include "DatabaseManagerTestSupport.h"
#include "KvAlert.h"
#include "KvCOpenDatabaseManager.h"
#include "KvErrorButtonDefinition.h"
#include "KvGradientView.h"
#include "KvLabel.h"

using dbmgrtest::GridFixture;
using dbmgrtest::pressAlertButton;

namespace {

// Checks the database grid from the building of its tiles to the commands and dialogs that act on
// a selected one. Tiles combine the manager's databases with the answers of the fake services, so
// the tests change either side, call rebuildDatabaseArray and then look up the tiles. A single
// click selects a tile and prepares its quick menu; the open, close, edit and delete commands work
// on that selection. Name dialogs are read from the grid's alert(), while delete questions and
// failures are collected in the fixture's errors list.
QStringList tileNames(const QList<KvDatabaseView*>& tiles) {
  QStringList names;
  for (const KvDatabaseView* tile : tiles) names << tile->dataDict().value("name").toString();
  return names;
}

// A missing alert and an empty field both give an empty string, so callers assert that the alert
// exists before comparing.
QString gridTextField(KvAlert* alert) { return alert ? alert->textForTextField(0) : QString(); }

}  // namespace

class GridLayoutTest : public GridFixture {};

TEST_F(GridLayoutTest, NoDatabasesShowOnlyTheAddTile) {
  ASSERT_EQ(grid->localDatabaseViewsArray().size(), 1);
  EXPECT_TRUE(addTile()->isAddNewDatabaseCell());
  EXPECT_EQ(addTile()->geometry(), QRect(20, 63, 160, 110));
  // One row: 63 above the tiles, 110 for the tile with 20 below it, and 20 at the end make 213.
  EXPECT_EQ(grid->contentSizeOfScrollableContent().height(), 213);
  // isVisibleTo tells whether the label would show if the grid were shown, so the check works
  // without putting the window on screen.
  EXPECT_FALSE(grid->cloudDatabasesLabel()->isVisibleTo(grid.get()));
  EXPECT_FALSE(grid->cloudGradientView()->isVisibleTo(grid.get()));
}

TEST_F(GridLayoutTest, FourDatabasesFillTwoRowsOfThree) {
  // Created out of order on purpose, so the sorted names below cannot come from the order of
  // creation.
  for (const char* name : {"Delta", "Alpha", "Charlie", "Bravo"}) makeDatabase(name);
  const QList<KvDatabaseView*>& tiles = grid->localDatabaseViewsArray();
  ASSERT_EQ(tiles.size(), 5);
  EXPECT_EQ(tileNames(tiles).mid(0, 4), QStringList({"Alpha", "Bravo", "Charlie", "Delta"}));
  // Columns are 200 apart and rows 130. The fourth tile wraps to x = 20, y = 63 + 130 = 193, and
  // the add tile follows the last database.
  const QPoint expected[] = {{20, 63}, {220, 63}, {420, 63}, {20, 193}, {220, 193}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tiles[i]->pos(), expected[i]) << i;
  EXPECT_TRUE(tiles[4]->isAddNewDatabaseCell());
  EXPECT_EQ(grid->contentSizeOfScrollableContent().height(), 63 + 2 * 130 + 20);
}

TEST_F(GridLayoutTest, ConversionsStandFirstAndICloudCopiesAreShownOnce) {
  const QUrl zeta = makeDatabase("Zeta");
  const QUrl beta = makeDatabase("Beta");
  auto& fake = useFakeServices();
  fake.conversions = {{{"url", QUrl::fromLocalFile("/old/Alpha.Kavaro3")}, {"name", "Alpha"}}};
  fake.marked = {beta};
  // Beta is marked for iCloud and its cloud URL equals the path of the first cloud entry. This
  // match lets the grid merge the two into one local tile and leave only Gamma in the cloud
  // section.
  fake.ubiquity[beta] = QUrl::fromLocalFile("/cloud/Beta.kvdb");
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Beta.kvdb"),
                dbmgrtest::cloudEntry("/cloud/Gamma.kvdb")};
  grid->rebuildDatabaseArray();
  // The line break is part of the add tile's name, which stays last even though other names sort
  // after it.
  EXPECT_EQ(tileNames(grid->localDatabaseViewsArray()),
            QStringList({"Alpha", "Beta", "Zeta", "New\ndatabase"}));
  EXPECT_TRUE(grid->localDatabaseViewsArray()[0]->dataDict().value("isImportingDatabase").toBool());
  EXPECT_TRUE(grid->localDatabaseViewsArray()[1]->isLocalAndCloudDatabase());
  EXPECT_EQ(grid->localDatabaseViewsArray()[1]->iconName(), "database_cloud.svg");
  EXPECT_EQ(tileNames(grid->cloudDatabaseViewsArray()), QStringList({"Gamma"}));
  EXPECT_TRUE(grid->cloudDatabasesLabel()->isVisibleTo(grid.get()));
  // Local: 4 tiles in two rows end at 63 + 260 + 20 = 343; the iCloud header there, its tiles
  // at 343 + 23 + 20.
  EXPECT_EQ(grid->cloudDatabasesLabel()->geometry().top(), 343);
  EXPECT_EQ(grid->cloudDatabaseViewsArray()[0]->pos(), QPoint(20, 386));
  Q_UNUSED(zeta);
}

TEST_F(GridLayoutTest, APendingICloudRemovalStaysDimmedUntilTheMetadataDropsIt) {
  auto& fake = useFakeServices();
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Gamma.kvdb")};
  grid->rebuildDatabaseArray();
  // The fake records the request but goes on listing the file, like metadata that lags behind a
  // removal. The tile must therefore remain, marked as being updated.
  grid->deleteCloudDatabaseWithoutQuestionAtPath({{"cloudPath", "/cloud/Gamma.kvdb"}});
  EXPECT_EQ(fake.removed, QList<QUrl>({QUrl::fromLocalFile("/cloud/Gamma.kvdb")}));
  ASSERT_EQ(grid->cloudDatabaseViewsArray().size(), 1);
  KvDatabaseView* tile = grid->cloudDatabaseViewsArray()[0];
  EXPECT_TRUE(tile->dataDict().value("runningiCloudUpdate").toBool());
  // The dimming is checked through the alpha of the icon colour; any value below 0.9 counts.
  EXPECT_LT(tile->iconMainColor().alphaF(), 0.9);
  EXPECT_EQ(grid->deletingCloudDatabasesCache(), QStringList({"/cloud/Gamma.kvdb"}));
  // Now the listing no longer contains the file, and the next rebuild must drop both the tile and
  // its remembered path. A path left in the cache would dim a later file of the same name.
  fake.cloud.clear();
  grid->rebuildDatabaseArray();
  EXPECT_TRUE(grid->cloudDatabaseViewsArray().isEmpty());
  EXPECT_TRUE(grid->deletingCloudDatabasesCache().isEmpty());
  // A failed removal is shown and not marked.
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Delta.kvdb")};
  // From here the fake refuses removals, so the path must not be remembered: the tile would
  // otherwise stay dimmed for a removal that is not under way.
  fake.removeError = KvError::errorWithTitleDescription("_COULD_NOT_REMOVE_DB_FROM_ICLOUD", "");
  grid->deleteCloudDatabaseWithoutQuestionAtPath({{"cloudPath", "/cloud/Delta.kvdb"}});
  EXPECT_EQ(errors.size(), 1);
  EXPECT_TRUE(grid->deletingCloudDatabasesCache().isEmpty());
}

TEST_F(GridLayoutTest, ImportProgressReachesTheConversionTile) {
  auto& fake = useFakeServices();
  const QUrl old = QUrl::fromLocalFile("/old/Alpha.Kavaro3");
  fake.conversions = {{{"url", old}, {"name", "Alpha"}}};
  grid->rebuildDatabaseArray();
  // The progress is a fraction from 0 to 1 shown as a percentage with two decimals: 0.25 becomes
  // 25.00 %.
  grid->updateImportProgressToForImportURL(0.25, old);
  // An empty URL and an unknown one must change nothing. If either reached the tile, it would show
  // 50.00 % below.
  grid->updateImportProgressToForImportURL(0.5, QUrl());
  grid->updateImportProgressToForImportURL(0.5, QUrl::fromLocalFile("/other"));
  EXPECT_EQ(grid->localDatabaseViewsArray()[0]->changeLabel()->text(), "Converting…\n25.00 %");
}

class GridSelectionTest : public GridFixture {};

TEST_F(GridSelectionTest, QuickMenuEntriesFollowTheTileKind) {
  const QUrl home = makeDatabase("Home");
  makeDatabase("Shop");
  auto& fake = useFakeServices();
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Gamma.kvdb")};
  grid->rebuildDatabaseArray();
  ASSERT_TRUE(manager->openDatabaseAtURL(home));
  // The second rebuild lets the Home tile take in that its database is now open, which turns Open
  // into Close in the menu.
  grid->rebuildDatabaseArray();
  const struct {
    const char* tile;
    QStringList titles;
  } rows[] = {
      {"Home", {"Close", "Edit", "Delete"}},
      {"Shop", {"Open", "Edit", "Delete"}},
      {"Gamma", {"Connect", "Delete"}},
  };
  for (const auto& row : rows) {
    KvDatabaseView* tile = tileNamed(row.tile);
    ASSERT_TRUE(tile) << row.tile;
    // Each click moves the selection on from the previous row's tile, so no deselecting is needed
    // in between.
    grid->singleClickOnDBCell(*tile);
    EXPECT_EQ(quickMenuTitles(), row.titles) << row.tile;
    EXPECT_TRUE(tile->isSelected());
    EXPECT_EQ(grid->selectedDatabaseView(), tile);
  }
  // The iCloud command goes to the services with the file's URL.
  grid->connectToiCloudDB();
  EXPECT_EQ(fake.imported, QList<QUrl>({QUrl::fromLocalFile("/cloud/Gamma.kvdb")}));
}

TEST_F(GridSelectionTest, SecondClickHidesAndWlanTilesAreNotSelectable) {
  const QUrl home = makeDatabase("Home");
  KvDatabaseView* tile = tileNamed("Home");
  grid->singleClickOnDBCell(*tile);
  ASSERT_TRUE(grid->lastQuickSelectionMenu());
  // Clicking the selected tile again works as a toggle: menu and selection both go, and a third
  // click brings the menu back.
  grid->singleClickOnDBCell(*tile);
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
  EXPECT_FALSE(tile->isSelected());
  grid->singleClickOnDBCell(*tile);
  EXPECT_TRUE(grid->lastQuickSelectionMenu());
  // Right click on the selected tile deselects.
  grid->singleRightClickOnDBCell(*tile);
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
  EXPECT_TRUE(grid->selectedDBURL().isEmpty());

  auto& fake = useFakeServices();
  fake.wifiURL = home;
  grid->rebuildDatabaseArray();
  // Looked up again after the rebuild instead of using the earlier pointer, which may belong to a
  // tile that was replaced.
  tile = tileNamed("Home");
  grid->singleClickOnDBCell(*tile);
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
  EXPECT_FALSE(tile->isSelected());
  // Both mouse buttons are tried, because each has its own handler and a WLAN tile must ignore
  // both.
  grid->singleRightClickOnDBCell(*tile);
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
}

TEST_F(GridSelectionTest, CommandsOpenAndCloseAndClearTheSelection) {
  const QUrl home = makeDatabase("Home");
  grid->singleClickOnDBCell(*tileNamed("Home"));
  grid->openSelectedDatabase();
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(home));
  // The command ends the selection itself, so a second command cannot hit the same database by
  // accident.
  EXPECT_TRUE(grid->selectedDBURL().isEmpty());
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
  // The icon follows the open state once the grid is rebuilt.
  grid->rebuildDatabaseArray();
  EXPECT_EQ(tileNamed("Home")->iconName(), "database_open.svg");
  grid->singleClickOnDBCell(*tileNamed("Home"));
  grid->closeSelectedDatabase();
  // Closing may finish later than the command returns, unlike opening above, so the test waits for
  // it.
  EXPECT_TRUE(kvtest::waitUntil([&] { return !manager->isDatabaseOpenAtURL(home); }));
  EXPECT_TRUE(grid->selectedDBURL().isEmpty());
  // A double click opens (its first click selected the tile).
  KvDatabaseView* tile = tileNamed("Home");
  grid->singleClickOnDBCell(*tile);
  // Qt reports a double click after a first single click, which has already selected the tile and
  // brought up the menu. The handler must cope with that state and remove the menu.
  grid->doubleClickOnDBCell(*tile);
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(home));
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
}

TEST_F(GridSelectionTest, NewDatabaseDialogAnswers) {
  grid->singleClickOnDBCell(*addTile());
  KvAlert* dialog = grid->alert();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->titleString(), "New database");
  EXPECT_EQ(dialog->textFields().size(), 1);
  // Empty name: an information, no database.
  dialog->setTextForTextField("", 0);
  pressAlertButton(dialog, "OK");
  ASSERT_TRUE(grid->alert());
  // The old pointer is only compared, not followed, since the answered dialog may no longer exist.
  EXPECT_NE(grid->alert(), dialog);
  EXPECT_TRUE(grid->alert()->textFields().isEmpty());  // the information, not a name dialog
  EXPECT_TRUE(manager->availableDatabases().isEmpty());
  pressAlertButton(grid->alert(), "OK");
  EXPECT_FALSE(grid->alert());
  // A name: the database is made, its tile appears, it opens half a second later.
  grid->singleClickOnDBCell(*addTile());
  grid->alert()->setTextForTextField("Household", 0);
  pressAlertButton(grid->alert(), "OK");
  // The database must exist as soon as the dialog is answered; only its opening is delayed, as the
  // checks below show.
  ASSERT_EQ(manager->availableDatabases().size(), 1);
  const QUrl url = manager->availableDatabases().constFirst();
  grid->rebuildDatabaseArray();
  EXPECT_TRUE(tileNamed("Household"));
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(url));
  EXPECT_TRUE(kvtest::waitUntil([&] { return manager->isDatabaseOpenAtURL(url); }));
  // Cancel does nothing.
  grid->singleClickOnDBCell(*addTile());
  pressAlertButton(grid->alert(), "Cancel");
  EXPECT_FALSE(grid->alert());
  EXPECT_EQ(manager->availableDatabases().size(), 1);
}

TEST_F(GridSelectionTest, AFailedCreationShowsTheNameDialogAgainWithTheErrorText) {
  // The limit counts bytes. The letter n takes one byte in UTF-8, so this name is exactly five
  // bytes too long.
  const QString tooLong(manager->maximumDatabaseNameBytes() + 5, 'n');
  grid->singleClickOnDBCell(*addTile());
  grid->alert()->setTextForTextField(tooLong, 0);
  pressAlertButton(grid->alert(), "OK");
  ASSERT_TRUE(grid->alert());
  EXPECT_EQ(grid->alert()->descriptionString(),
            "The database could not be created. Please try another name.");
  // The field comes back empty instead of offering the refused name again.
  EXPECT_EQ(gridTextField(grid->alert()), "");
  EXPECT_TRUE(manager->availableDatabases().isEmpty());
  pressAlertButton(grid->alert(), "Cancel");
}

TEST_F(GridSelectionTest, NamesReachTheFileSystemOnlyCleaned) {
  const QString databases = manager->databasesFolderURL().toLocalFile();
  // A step to the parent folder, a separator, an embedded NUL and a name of 300 letters with two
  // UTF-8 bytes each, 600 in all. The NUL is added as a QChar because a C string literal would end
  // at it.
  const QString names[] = {"../x", "a/b", QString("nul") + QChar(0) + "x",
                           QString(300, QChar(0x00E9))};
  for (const QString& name : names) {
    grid->singleClickOnDBCell(*addTile());
    grid->alert()->setTextForTextField(name, 0);
    pressAlertButton(grid->alert(), "OK");
    // A name may be refused or accepted in altered form; both are allowed. A dialog still open is
    // cancelled so the next round starts without one.
    if (grid->alert()) pressAlertButton(grid->alert(), "Cancel");
  }
  // absolutePath() of a package is the folder that holds it, so each package must lie directly in
  // the databases folder, neither above it nor in a subfolder.
  for (const QUrl& url : manager->availableDatabases())
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QDir(databases).absolutePath())
        << url.toLocalFile().toStdString();
  // Renaming with a path in the name keeps the package in the folder too.
  const QUrl home = makeDatabase("Home");
  grid->singleClickOnDBCell(*tileNamed("Home"));
  grid->editSelectedDatabase();
  ASSERT_TRUE(grid->alert());
  EXPECT_EQ(gridTextField(grid->alert()), "Home");
  grid->alert()->setTextForTextField("../../evil/name", 0);
  pressAlertButton(grid->alert(), "OK");
  for (const QUrl& url : manager->availableDatabases())
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QDir(databases).absolutePath());
  // The rename must not have created the folder named in the typed path either.
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("evil")));
  Q_UNUSED(home);
}

TEST_F(GridSelectionTest, DeleteQuestionsFollowTheTileKind) {
  const QUrl home = makeDatabase("Home");
  auto& fake = useFakeServices();
  fake.marked = {home};
  // Home is local and in iCloud at once, which is why its question offers three places to delete
  // from; Gamma exists only in iCloud and gets a single Delete.
  fake.ubiquity[home] = QUrl::fromLocalFile("/cloud/Home.kvdb");
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Home.kvdb"),
                dbmgrtest::cloudEntry("/cloud/Gamma.kvdb")};
  grid->rebuildDatabaseArray();
  const struct {
    const char* tile;
    QStringList buttons;
  } rows[] = {
      {"Home", {"On this computer", "In iCloud", "Everywhere", "Cancel"}},
      {"Gamma", {"Delete", "Cancel"}},
  };
  for (const auto& row : rows) {
    // Leaves only this row's question in the list, so errors[0] below is the right one.
    errors.clear();
    grid->singleClickOnDBCell(*tileNamed(row.tile));
    grid->deleteSelectedDatabase();
    ASSERT_EQ(errors.size(), 1) << row.tile;
    QStringList names;
    for (const auto& button : errors[0]->buttonDefinitions()) names << button->name();
    EXPECT_EQ(names, row.buttons) << row.tile;
    EXPECT_EQ(errors[0]->title(), "Delete database");
    EXPECT_TRUE(errors[0]->error_description().contains(row.tile));
    // The selection is gone as soon as the question is put, before any button is pressed, so the
    // question has to carry its own target.
    EXPECT_TRUE(grid->selectedDBURL().isEmpty());
  }
  // A local tile without a name is called "_DB_WITHOUT_NAME"; its Delete removes the package.
  fake.marked.clear();
  fake.cloud.clear();
  grid->rebuildDatabaseArray();
  KvDatabaseView* tile = tileNamed("Home");
  // Takes the name out of the tile's own data, while the URL needed for the deletion stays in it.
  QVariantMap unnamed = tile->dataDict();
  unnamed.remove("name");
  tile->setDataDict(unnamed);
  errors.clear();
  grid->singleClickOnDBCell(*tile);
  grid->deleteSelectedDatabase();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0]->error_description().contains("Database without name"));
  const auto buttons = errors[0]->buttonDefinitions();
  // With the iCloud marks cleared, Home is purely local and the choice of places shrinks to Delete
  // and Cancel.
  ASSERT_EQ(buttons.size(), 2);
  // Runs the Delete button as a click would; the deletion happens here, not when the question is
  // built.
  EXPECT_TRUE(buttons[0]->perform());
  EXPECT_TRUE(manager->availableDatabases().isEmpty());
}

TEST_F(GridSelectionTest, DeletingAnOpenDatabaseIsRefusedAndTheTilesStay) {
  const QUrl home = makeDatabase("Home");
  ASSERT_TRUE(manager->openDatabaseAtURL(home));
  grid->rebuildDatabaseArray();
  grid->deleteDatabaseWithoutQuestionAtURL(home);
  EXPECT_EQ(manager->availableDatabases(), QList<QUrl>({home}));
  grid->rebuildDatabaseArray();
  EXPECT_TRUE(tileNamed("Home"));
  // Home and the add tile.
  EXPECT_EQ(grid->localDatabaseViewsArray().size(), 2);
}

// A package named without the "<id> - " prefix (copied in by hand, restored from a backup) shows
// its file name without the extension, as the cloud list does, not a placeholder.
TEST_F(GridLayoutTest, APackageWithoutItsIdentifierShowsItsFileName) {
  const QUrl made = makeDatabase("Alpha");
  const QFileInfo package(made.toLocalFile());
  // Keeps the package's suffix and replaces only the name in front of it, so the folder still
  // counts as a database.
  const QString renamed = package.dir().filePath(QStringLiteral("Household.") + package.suffix());
  ASSERT_TRUE(QDir().rename(package.filePath(), renamed));
  // The rename bypassed the manager, so its list must be reloaded before the grid is rebuilt from
  // it.
  manager->reloadAvailableDatabases();
  grid->rebuildDatabaseArray();
  KvDatabaseView* tile = tileNamed(QStringLiteral("Household"));
  ASSERT_NE(tile, nullptr) << tileNames(grid->localDatabaseViewsArray()).join(',').toStdString();
  EXPECT_EQ(tile->titleLabel()->text(), "Household");
}
