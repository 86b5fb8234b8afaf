// The window's menu commands: availability per section, imports, saving.
#include <QtWidgets/QFileDialog>

#include "DatabaseWindowTestSupport.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvOsxDBWindow.h"

namespace {

using dbwintest::DatabaseWindowFixture;
using Section = KvOpenDatabaseGuiCtrl::Section;

// Leads one window through six sections in turn, so a state left over from the previous section
// would show up too. Each row names the method that opens the section and the answers expected
// there.
TEST_F(DatabaseWindowFixture, SectionCommandsFollowTheCurrentSection) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  const struct {
    void (KvOpenDatabaseGuiCtrl::*open)(QObject*);
    bool search, print, duplicate, csvExport;
  } rows[] = {
      {&KvOpenDatabaseGuiCtrl::openAccountGui, true, true, true, true},
      {&KvOpenDatabaseGuiCtrl::openAnalysesGui, false, true, true, false},
      {&KvOpenDatabaseGuiCtrl::openOverviewGui, false, false, false, false},
      {&KvOpenDatabaseGuiCtrl::openContactsGui, false, false, false, false},
      {&KvOpenDatabaseGuiCtrl::openCategoriesGui, false, false, false, false},
      {&KvOpenDatabaseGuiCtrl::openDatabaseSettingsGui, false, false, false, false},
  };
  for (const auto& row : rows) {
    (controller->*row.open)(nullptr);
    // Adds the number of the current section to a failure message, since the expectations in the
    // loop are the same lines for each row.
    SCOPED_TRACE(int(controller->currentSection()));
    EXPECT_EQ(controller->isSearchAvailable(), row.search);
    EXPECT_EQ(controller->isPrintAvailable(), row.print);
    EXPECT_EQ(controller->isDuplicateAvailable(), row.duplicate);
    EXPECT_EQ(controller->isCSVExportAvailable(), row.csvExport);
    EXPECT_FALSE(controller->isInDBSetupMode());
    // Commands of a section that is not current do nothing.
    services->log.clear();
    controller->search(nullptr);
    controller->exportCSVFile(nullptr);
    // Printing is called only in the sections that refuse it; in the account and analyses sections
    // it would be a real command.
    if (!row.print) controller->kavaroPrint(nullptr);
    EXPECT_TRUE(services->log.isEmpty());
  }
  // Setup mode is tested outside the table because it overrides the sections: all four commands
  // go, and the menu refuses even to open the accounts.
  db->setLastRunningSetupVersion(1);
  controller->loadInitialSetupGui();
  EXPECT_TRUE(controller->isInDBSetupMode());
  EXPECT_FALSE(controller->isSearchAvailable() || controller->isPrintAvailable() ||
               controller->isDuplicateAvailable() || controller->isCSVExportAvailable());
  EXPECT_FALSE(controller->mainWindow()->validateMenuItem("openAccountGui:"));
}

// Uses two windows on two databases, since the state of an import belongs to the database and must
// not reach the other window.
TEST_F(DatabaseWindowFixture, AnImportOfAnyFormatDisablesTheImportsOfItsOwnWindowOnly) {
  KvOpenDatabaseGuiCtrl* first = showWindow();
  std::unique_ptr<KvCOpenDatabaseManager> other;
  openDatabase(QStringLiteral("0C2D - Club.kvdb"), &other);
  other->setLastRunningSetupVersion(2);
  KvOpenDatabaseGuiCtrl* second = showWindow(other.get());
  using Query = bool (KvOpenDatabaseGuiCtrl::*)();
  const Query queries[] = {
      &KvOpenDatabaseGuiCtrl::isCSVImportAvailable, &KvOpenDatabaseGuiCtrl::isOFXImportAvailable,
      &KvOpenDatabaseGuiCtrl::isQIFImportAvailable, &KvOpenDatabaseGuiCtrl::isMT940ImportAvailable,
      &KvOpenDatabaseGuiCtrl::isCategoryFileImportAvailable};
  for (const Query query : queries) EXPECT_TRUE((first->*query)());
  // Reported straight to the database, without a panel or a file. A single running QIF import must
  // block all five queries of the first window, not only the one for QIF.
  db->startedImport(KvCImportQueue::QIF);
  for (const Query query : queries) {
    EXPECT_FALSE((first->*query)());
    EXPECT_TRUE((second->*query)());
  }
  EXPECT_FALSE(first->mainWindow()->validateMenuItem("importCSVFile:"));
  EXPECT_TRUE(second->mainWindow()->validateMenuItem("importCSVFile:"));
  db->endedImport(KvCImportQueue::QIF);
  EXPECT_TRUE(first->isCSVImportAvailable());
  // The second database is local to this test, so the test closes it itself.
  closeDatabase(other);
}

TEST_F(DatabaseWindowFixture, ImportPanelsRememberTheFolderPerFormatButNotForCategoryFiles) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  ASSERT_TRUE(QDir(dir.path()).mkpath("Bank"));
  const QString bank = QDir(dir.path()).filePath("Bank");
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();

  // The command returns while the panel is still open, so the test can inspect it through
  // importPanel() and then reject it.
  controller->importCSVFile(nullptr);
  // The cast gives null for anything but Qt's own file dialog class, so the check below must come
  // before the pointer is used.
  auto* panel = qobject_cast<QFileDialog*>(controller->importPanel());
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(panel->nameFilters(), QStringList{"*.csv *.tab *.txt"});
  EXPECT_FALSE(controller->isOFXImportAvailable());  // started: all five wait
  panel->reject();
  EXPECT_TRUE(controller->isCSVImportAvailable());  // a cancel ends it at once

  // Plays the panel's answer for OK. The folder is taken from the URL alone: "Bank" exists, but
  // statement.csv was never written.
  controller->importPanelDidEnd(KvCImportQueue::CSV, true,
                                {QUrl::fromLocalFile(bank + "/statement.csv")});
  EXPECT_EQ(defaults.objectForKey("lastCSVImportFolderPath").toString(), bank);
  EXPECT_FALSE(defaults.objectForKey("lastMT940ImportFolderPath").isValid());
  controller->importCSVFile(nullptr);
  // Fetched anew after each command, because the earlier pointer belongs to the panel that was
  // just rejected.
  panel = qobject_cast<QFileDialog*>(controller->importPanel());
  ASSERT_TRUE(panel);
  EXPECT_EQ(QDir(panel->directory()).absolutePath(), QDir(bank).absolutePath());
  panel->reject();
  controller->importMT940File(nullptr);
  panel = qobject_cast<QFileDialog*>(controller->importPanel());
  ASSERT_TRUE(panel);
  // The folder remembered for CSV must not become the starting folder of another format.
  EXPECT_NE(QDir(panel->directory()).absolutePath(), QDir(bank).absolutePath());
  EXPECT_EQ(panel->nameFilters(), QStringList{"*.mt940 *.sta *.txt *.940"});
  panel->reject();

  controller->importCategoryFile(nullptr);
  panel = qobject_cast<QFileDialog*>(controller->importPanel());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->nameFilters(), QStringList{"*.kvo3cat"});
  panel->reject();
  // The end is delivered without a command having opened a panel, so the start is reported by
  // hand. Without it the import commands would be available all along and the wait further down
  // would prove nothing.
  db->startedImport(KvCImportQueue::CategoryFile);
  controller->importPanelDidEnd(KvCImportQueue::CategoryFile, true,
                                {QUrl::fromLocalFile(bank + "/old.kvo3cat")});
  // The category import neither clears the folder stored for CSV nor writes one under the keys of
  // OFX and QIF.
  EXPECT_FALSE(defaults.objectForKey("lastCSVImportFolderPath").toString().isEmpty());
  for (const char* key : {"lastOFXImportFolderPath", "lastQIFImportFolderPath"})
    EXPECT_FALSE(defaults.objectForKey(key).isValid()) << key;
  // A file that starts no importer leaves the commands available.
  EXPECT_TRUE(kvtest::waitUntil([&] { return controller->isCSVImportAvailable(); }));

  // OK without a file ends the import like a cancel.
  db->startedImport(KvCImportQueue::OFX);
  // Accepted, but with an empty list. The commands must be free again as soon as the call returns,
  // without the waiting used above.
  controller->importPanelDidEnd(KvCImportQueue::OFX, true, {});
  EXPECT_TRUE(controller->isCSVImportAvailable());
  EXPECT_FALSE(defaults.objectForKey("lastOFXImportFolderPath").isValid());
}

// A database whose saving fails.
class FailingSaveDatabase : public KvCOpenDatabaseManager {
 public:
  using KvCOpenDatabaseManager::KvCOpenDatabaseManager;
  // Fails whatever the sync argument says and without trying to save. The reason goes out through
  // the error chain, where the window has to pick up the title.
  bool saveChangesWithSyncToiCloud(KvErrorPtr* error, bool) override {
    KvError::chainError(error, KvError::errorWithTitleDescription(QStringLiteral("Disk full"),
                                                                  QStringLiteral("no space")));
    return false;
  }
};

TEST_F(DatabaseWindowFixture, ASaveErrorShowsAsASheetAndTheDatabaseStaysOpen) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvErrorPtr error;
  // Saving first gives a known state without changes; only then can the currency change below be
  // seen to switch the save command on.
  ASSERT_TRUE(db->saveChanges(&error));
  EXPECT_FALSE(controller->isSaveAvailable());
  db->setMainCurrency(QStringLiteral("CHF"));
  EXPECT_TRUE(controller->isSaveAvailable());
  // The same file is opened again below by another manager, so this one is closed first. The old
  // controller is not used after this point and is replaced with the new window's.
  closeDatabase(db);

  auto failing = std::make_unique<FailingSaveDatabase>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath("0A1B - Household.kvdb")),
      std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  ASSERT_TRUE(failing->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
  // Ownership passes to the fixture before showWindow, which is called without a database and so
  // works on db.
  db = std::move(failing);
  controller = showWindow();
  controller->save(nullptr);
  QWidget* sheet = nullptr;
  // A sheet is a direct child of the main window that is itself a visible window. The test on
  // isWindow() leaves out the ordinary child widgets.
  for (QWidget* child :
       controller->mainWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible()) sheet = child;
  ASSERT_TRUE(sheet);
  bool shown = false;
  // One label containing the title is enough, whichever place it has in the sheet.
  for (KvLabel* label : dbwintest::childrenOfClass<KvLabel>(sheet))
    shown |= label->text().contains("Disk full");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(db->isManagedObjectContextAvailable());
  EXPECT_TRUE(controller->mainWindow()->isVisible());
}

}  // namespace
