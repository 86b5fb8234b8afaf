// The categories section of the application, end to end: the application's services, a database
// made by the database list and opened with a password and the fixture's category tree assigned to
// entries and splits, the window switched to Categories by its command. Renaming, moving by a mouse
// drag and deleting with the parent change the transaction list's rows and its inspector's category
// at once, undo restores each step, and a reopened database keeps names and open states.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QSet>
#include <QtGui/QDrag>
#include <QtGui/QWindow>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "GuiFixtureDatabase.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvSectionServices.h"
#include "KvTableEntryCategoryCell.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Haushalt 2026!");
const QString kMultiColumnKey = QStringLiteral("isTransactionMultiColumnMode");
const QString kColumnOrderKey = QStringLiteral("transactionListColumnOrder");

class AppCategoriesTest : public testing::Test {
 protected:
  void SetUp() override {
    KvAppServices::installServices();
    // The package is made as the database list makes it and gets its password at once.
    databases = std::make_unique<KvCDatabaseManager>(folder.path(),
                                                     std::make_shared<KvAppEntityManagerFactory>());
    url = databases->createNewDatabaseWithName(QStringLiteral("Categories"));
    ASSERT_FALSE(url.isEmpty());
    open();
    ASSERT_FALSE(HasFatalFailure());
    KvErrorPtr error;
    ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    db->waitForCryptAndSyncThread();
  }
  void TearDown() override {
    list.reset();
    controller.reset();
    close(false);
    databases.reset();
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kMultiColumnKey);
    defaults.removeObjectForKey(kColumnOrderKey);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(url,
                                                  std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_TRUE(cm);
  }
  void close(bool save) {
    list.reset();
    controller.reset();
    if (!db) return;
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(save, false);
    db.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  KvCategoriesSectionGuiCtrl* openCategories() {
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openCategoriesGui(nullptr);
    return dynamic_cast<KvCategoriesSectionGuiCtrl*>(controller->currentSectionGuiController());
  }
  // The fixture's 60 categories (6 roots, 3 children each, 2 grandchildren each), each on an
  // entry of one account, every fifth on a split as well.
  void seed() {
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      cm->deleteCategoryUseSuperCatForEntriesIfPossible(category, false);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Current"), account);
    account->setCurrency(QStringLiteral("EUR"));
    entries = guifixture::seedFixtureCategories(cm, tm, account).entries;
    ASSERT_EQ(cm->allCategories().value_or(QList<KvCDCategory*>()).size(), 6 + 18 + 36);
  }
  // The account's transaction list beside the window, in the multi-column mode whose rows name
  // their categories; the inspector shows the selected entry.
  void showList(KvCDEntry* selected) {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, kMultiColumnKey);
    defaults.removeObjectForKey(kColumnOrderKey);
    list = std::make_unique<KvTransactionListGuiCtrl>(tm);
    list->listView()->setFrame(QRectF(0, 0, 1700, 600));
    list->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    list->setAccounts({account});
    list->showEntriesFromArray({selected}, false, true);
  }
  // The category name of the entry's row and the inspector's category, as shown.
  QString rowCategoryText(KvCDEntry* entry) const {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    auto* cell = dynamic_cast<KvTableEntryCategoryCell*>(inner.viewAtColumnRow(
        inner.columnWithIdentifier(QStringLiteral("category")), list->indexOfObject(entry)));
    return cell ? cell->categoryNameLabel()->text() : QStringLiteral("<no row>");
  }
  QString inspectorCategoryText() const { return list->inspector()->categoryPopUp()->title(); }
  // The rows a pre-order walk of the store gives for the open states.
  QList<KvCDCategory*> expectedRows() const {
    QList<KvCDCategory*> rows;
    std::function<void(QList<KvCDCategory*>)> walk = [&](QList<KvCDCategory*> level) {
      std::sort(level.begin(), level.end(), KvCCategoryManager::categoryLessThan);
      for (KvCDCategory* category : level) {
        rows << category;
        if (category->shows_subcategories()) walk(category->sub_categories());
      }
    };
    walk(cm->rootCategories());
    return rows;
  }
  KvCDCategory* named(const QString& name) const {
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      if (category->name() == name) return category;
    return nullptr;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvCDatabaseManager> databases;
  QUrl url;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  std::unique_ptr<KvTransactionListGuiCtrl> list;
  KvCCategoryManager* cm = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;
  QHash<KvCDCategory*, KvCDEntry*> entries;
};

TEST_F(AppCategoriesTest, TheTreeEditsTheStoreAndKeepsItsStates) {
  seed();
  ASSERT_FALSE(HasFatalFailure());
  // Open states are remembered per stored category: the seeded tree is saved first.
  KvErrorPtr error;
  ASSERT_TRUE(db->saveChanges(&error));
  db->waitForCryptAndSyncThread();
  // Two roots open, one child of them open: three levels show.
  QList<KvCDCategory*> roots = cm->sortedRootCategories();
  roots[0]->setShows_subcategories(true);
  roots[2]->setShows_subcategories(true);
  QList<KvCDCategory*> children = roots[0]->sub_categories();
  std::sort(children.begin(), children.end(), KvCCategoryManager::categoryLessThan);
  children[1]->setShows_subcategories(true);

  KvCategoriesSectionGuiCtrl* section = openCategories();
  ASSERT_TRUE(section) << "the window shows the categories section";
  KvCategoryDataSource* source = section->categoryDatasource();
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(source->rootCategories().size(), 6 + 3 + 2 + 3);

  KvCDCategory* renamed = children[1];
  KvCDEntry* entry = entries[renamed];
  kvp::UndoManager* undo = db->managedObjectContext()->undoManager();
  undo->setGroupsByEvent(false);
  db->managedObjectContext()->processPendingChanges();
  undo->removeAllActions();

  // Renaming in the editor: the typed name lands on the category, the rows re-sort, the list's
  // row and the inspector name it at once.
  const QString oldName = renamed->name();
  source->selectCategory(renamed);
  QWidget* window = section->categoryTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  showList(entry);
  ASSERT_EQ(rowCategoryText(entry), renamed->name());
  ASSERT_EQ(inspectorCategoryText(), renamed->name());
  KvTextField* field = source->categoryEditView()->titleTextField();
  undo->beginUndoGrouping();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
  QWidget* editor = field->currentEditor();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("AAA Groceries"));
  section->fireFirstResponderActionsBeforeUnload();
  undo->endUndoGrouping();
  EXPECT_EQ(renamed->name(), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{renamed});
  EXPECT_EQ(entry->category(), renamed);
  EXPECT_EQ(rowCategoryText(entry), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(inspectorCategoryText(), QStringLiteral("AAA Groceries"));

  // Moving by a mouse drag onto another root: the branch and its entries follow; a drag that
  // ends leaves no list behind.
  KvCDCategory* target = roots[3];
  KvCDCategory* oldParent = renamed->super_category();
  KvOsxTableView* tree = section->categoryTableView()->osxTableView();
  const auto rowCentre = [&](KvCDCategory* category) {
    const QRectF rect = tree->rectOfRow(int(source->rootCategories().indexOf(category)));
    return QPointF(rect.center().x(), rect.center().y() - tree->scrollOffset());
  };
  const auto mouse = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, tree->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &event);
  };
  int drags = 0;
  source->setDragBeginHandler([&](QDrag& drag) {
    // The platform's drag loop: the drag's own data enters the tree and is dropped on the
    // target's row.
    ++drags;
    EXPECT_EQ(drag.source(), tree);
    EXPECT_EQ(source->dragAndDropCategories(), QList<KvCDCategory*>{renamed});
    // The picture under the pointer is the dragged row: its symbol and name, not a blank box.
    const QImage picture = drag.pixmap().toImage();
    EXPECT_EQ(picture.height() / picture.devicePixelRatio(),
              int(tree->rectOfRow(int(source->rootCategories().indexOf(renamed))).height()));
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    const QPointF at = rowCentre(target);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  undo->beginUndoGrouping();
  const QPointF start = rowCentre(renamed);
  mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  mouse(QEvent::MouseMove, start + QPointF(0, QApplication::startDragDistance() + 2),
        Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
  undo->endUndoGrouping();
  source->setDragBeginHandler(nullptr);
  EXPECT_EQ(drags, 1);
  EXPECT_TRUE(source->dragAndDropCategories().isEmpty());
  EXPECT_EQ(renamed->super_category(), target);
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(entry->category(), renamed);
  EXPECT_EQ(rowCategoryText(entry), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(inspectorCategoryText(), QStringLiteral("AAA Groceries"));

  // Deleting with the parent: the entries of the whole branch go to the parent at once.
  QList<KvCDEntry*> branchEntries{entry};
  for (KvCDCategory* child : renamed->sub_categories()) branchEntries << entries[child];
  ASSERT_EQ(branchEntries.size(), 3);
  source->selectCategory(target);
  target->setShows_subcategories(false);
  source->changeCategoryOpenStateFor(target);
  source->selectCategory(renamed);
  undo->beginUndoGrouping();
  const KvErrorPtr question = source->deleteQuestionForCategories({renamed});
  // The question says what undo brings back, as the account's does.
  EXPECT_TRUE(question->error_description().contains(QStringLiteral("Undo (Ctrl+Z)")))
      << question->error_description().toStdString();
  for (const auto& button : question->buttonDefinitions())
    if (button->name() == kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT")) button->perform();
  undo->endUndoGrouping();
  for (KvCDEntry* moved : branchEntries) EXPECT_EQ(moved->category(), target);
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{target});
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(rowCategoryText(entry), target->name());
  EXPECT_EQ(inspectorCategoryText(), target->name());

  // Undo, step by step: the branch and the entries' categories come back, then the old parent,
  // then the old name, each shown at once.
  undo->undo();
  db->managedObjectContext()->processPendingChanges();
  for (KvCDEntry* moved : branchEntries) EXPECT_NE(moved->category(), target);
  EXPECT_EQ(entry->category(), renamed);
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(rowCategoryText(entry), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(inspectorCategoryText(), QStringLiteral("AAA Groceries"));
  undo->undo();
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(renamed->super_category(), oldParent);
  EXPECT_EQ(source->rootCategories(), expectedRows());
  undo->undo();
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(renamed->name(), oldName);
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(rowCategoryText(entry), oldName);
  EXPECT_EQ(inspectorCategoryText(), oldName);
  // Redone, the new name and the new parent are what is saved.
  undo->redo();
  undo->redo();
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(renamed->name(), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(renamed->super_category(), target);
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(rowCategoryText(entry), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(inspectorCategoryText(), QStringLiteral("AAA Groceries"));

  // Reopened, names and open states are kept.
  // A deletion forgets the category's open state and its undo does not bring the stored state
  // back (the model's rule): the restored branch reopens closed.
  const QString targetName = target->name();
  const QList<KvCDCategory*> before = source->rootCategories();
  QStringList names;
  for (KvCDCategory* category : before)
    if (category->super_category() != renamed) names << category->name();
  close(true);
  EXPECT_TRUE(KvCDatabaseManager::isDatabaseEncryptedAtURL(url));
  open();
  KvCategoriesSectionGuiCtrl* again = openCategories();
  ASSERT_TRUE(again);
  QStringList reopened;
  for (KvCDCategory* category : again->categoryDatasource()->rootCategories())
    reopened << category->name();
  EXPECT_EQ(reopened.join(QLatin1Char('|')).toStdString(),
            names.join(QLatin1Char('|')).toStdString());
  KvCDCategory* kept = named(QStringLiteral("AAA Groceries"));
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->super_category());
  EXPECT_EQ(kept->super_category()->name(), targetName);
  EXPECT_EQ(again->categoryDatasource()->rootCategories(), expectedRows());
}

// A category dragged onto another with the mouse as the window system delivers it (to the
// widget under the pointer, the row's cells first): the drag starts at the first try and the
// dragged category lands under the one it was let go on.
TEST_F(AppCategoriesTest, ACategoryDraggedOntoAnotherGoesUnderItAtTheFirstTry) {
  seed();
  ASSERT_FALSE(HasFatalFailure());
  KvCategoriesSectionGuiCtrl* section = openCategories();
  ASSERT_TRUE(section);
  KvCategoryDataSource* source = section->categoryDatasource();
  KvOsxTableView* tree = section->categoryTableView()->osxTableView();
  QWidget* window = tree->window();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QList<KvCDCategory*> roots = cm->sortedRootCategories();
  KvCDCategory* moved = roots[4];
  KvCDCategory* target = roots[1];
  const auto rowCentre = [&](KvCDCategory* category) {
    const QRectF rect = tree->rectOfRow(int(source->rootCategories().indexOf(category)));
    return QPoint(int(rect.center().x()), int(rect.center().y() - tree->scrollOffset()));
  };
  int drags = 0;
  source->setDragBeginHandler([&](QDrag& drag) {
    ++drags;
    // The platform's drag loop: over the target's row and let go there.
    const QPointF at = rowCentre(target);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  // Press, move and let go through the window, as the window system delivers them.
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);
  const QPoint start = tree->mapTo(window, rowCentre(moved));
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 4; ++step)
    QTest::mouseMove(handle, start + QPoint(0, step * QApplication::startDragDistance()));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier,
                      start + QPoint(0, 4 * QApplication::startDragDistance()));
  source->setDragBeginHandler(nullptr);
  EXPECT_EQ(drags, 1) << "the drag started at the first try";
  EXPECT_EQ(moved->super_category(), target);
}

}  // namespace
