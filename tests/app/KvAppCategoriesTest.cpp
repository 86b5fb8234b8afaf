// The categories section of the application, end to end: a database made with a password, a
// seeded category tree assigned to entries and splits, the window switched to Categories by its
// command; renaming, moving by drag and deleting with the parent change the entries at once,
// undo restores them, and a reopened database keeps names and open states.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Decimal.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppSectionServices.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvColor.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvSectionServices.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"

namespace {

const QString kPassword = QStringLiteral("Haushalt 2026!");

class AppCategoriesTest : public testing::Test {
 protected:
  void SetUp() override {
    KvSectionServices::install(std::make_shared<KvAppSectionServices>());
    open();
  }
  void TearDown() override {
    controller.reset();
    close(false);
    KvSectionServices::install(nullptr);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("0A1B - Categories.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_TRUE(cm);
  }
  void close(bool save) {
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
  // 60 categories on three levels (4 roots, 3 children each, 4 grandchildren each), with
  // colours, built-in symbols and pictures; every category has an entry, every fifth a split.
  void seed() {
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      cm->deleteCategoryUseSuperCatForEntriesIfPossible(category, false);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(QStringLiteral("Current"));
    account->setCurrency(QStringLiteral("EUR"));
    const QStringList symbols = {QStringLiteral("money.svg"), QStringLiteral("car.svg"),
                                 QStringLiteral("rent.svg"), QStringLiteral("fork_and_knife.svg")};
    int n = 0;
    std::function<void(KvCDCategory*, int, int)> grow = [&](KvCDCategory* parent, int level,
                                                            int count) {
      for (int i = 0; i < count; ++i, ++n) {
        KvCDCategory* category = cm->addNewCategoryWithNameSuperCategory(
            QStringLiteral("Cat %1-%2").arg(level).arg(n, 2, 10, QLatin1Char('0')), parent);
        cm->changeColorForCategory(KvColor((n * 37 % 100) / 100.0, (n * 53 % 100) / 100.0, 0.5, 1),
                                   category);
        if (n % 3 == 0)
          cm->changeSymbolToFileNameForCategory(symbols.at(n % symbols.size()), category);
        if (n % 11 == 0) {
          QImage picture(24, 24, QImage::Format_ARGB32);
          picture.fill(QColor(n * 4 % 255, 90, 160));
          cm->setImageForCategory(picture, category);
        }
        KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
            QDateTime(QDate(2026, 5, 1 + n % 28), QTime(12, 0)), kvp::Decimal::fromDouble(-10 - n),
            account);
        entry->setTitle(QStringLiteral("Entry %1").arg(n));
        entry->setCategory(category);
        if (n % 5 == 0) {
          KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
          split->setAmount(kvp::Decimal::fromDouble(-5));
          split->setCategory(category);
        }
        entries[category] = entry;
        if (level < 2) grow(category, level + 1, level == 0 ? 3 : 4);
      }
    };
    grow(nullptr, 0, 4);
    ASSERT_EQ(cm->allCategories().value_or(QList<KvCDCategory*>()).size(), 4 + 12 + 48);
  }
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
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvCCategoryManager* cm = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;
  QHash<KvCDCategory*, KvCDEntry*> entries;
};

TEST_F(AppCategoriesTest, TheTreeEditsTheStoreAndKeepsItsStates) {
  seed();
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
  EXPECT_EQ(source->rootCategories().size(), 4 + 3 + 4 + 3);

  // Renaming in the editor: the typed name lands on the category, the rows re-sort.
  KvCDCategory* renamed = children[1];
  source->selectCategory(renamed);
  QWidget* window = section->categoryTableView()->window();
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  KvTextField* field = source->categoryEditView()->titleTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
  QWidget* editor = field->currentEditor();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("AAA Groceries"));
  section->fireFirstResponderActionsBeforeUnload();
  EXPECT_EQ(renamed->name(), QStringLiteral("AAA Groceries"));
  EXPECT_EQ(source->rootCategories(), expectedRows());
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{renamed});
  EXPECT_EQ(entries[renamed]->category(), renamed);

  // Moving by drag onto another root: the branch and its entries follow.
  KvCDCategory* target = roots[3];
  const QObject* tree = section->categoryTableView()->osxTableView();
  ASSERT_TRUE(source->writeRowsWithIndexes({int(source->rootCategories().indexOf(renamed))}));
  ASSERT_TRUE(source->acceptDrop(tree, int(source->rootCategories().indexOf(target)),
                                 KvCategoryDataSource::DropOn));
  EXPECT_EQ(renamed->super_category(), target);
  EXPECT_EQ(source->rootCategories(), expectedRows());

  // Deleting with the parent: the entries of the whole branch go to the parent at once.
  QList<KvCDEntry*> branchEntries{entries[renamed]};
  for (KvCDCategory* child : renamed->sub_categories()) branchEntries << entries[child];
  source->selectCategory(target);
  target->setShows_subcategories(false);
  source->changeCategoryOpenStateFor(target);
  source->selectCategory(renamed);
  kvp::UndoManager* undo = db->managedObjectContext()->undoManager();
  undo->setGroupsByEvent(false);
  db->managedObjectContext()->processPendingChanges();
  undo->removeAllActions();
  undo->beginUndoGrouping();
  const KvErrorPtr question = source->deleteQuestionForCategories({renamed});
  for (const auto& button : question->buttonDefinitions())
    if (button->name() == kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT")) button->perform();
  undo->endUndoGrouping();
  for (KvCDEntry* entry : branchEntries) EXPECT_EQ(entry->category(), target);
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{target});
  EXPECT_EQ(source->rootCategories(), expectedRows());
  // Undo brings the branch and the entries' categories back.
  undo->undo();
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(entries[renamed]->category(), renamed);
  EXPECT_EQ(source->rootCategories(), expectedRows());

  // Reopened, names and open states are kept.
  // A deletion forgets the category's open state and its undo does not bring the stored state
  // back (the model's rule): the restored branch reopens closed.
  const QList<KvCDCategory*> before = source->rootCategories();
  QStringList names;
  for (KvCDCategory* category : before)
    if (category->super_category() != renamed) names << category->name();
  close(true);
  open();
  KvCategoriesSectionGuiCtrl* again = openCategories();
  ASSERT_TRUE(again);
  QStringList reopened;
  for (KvCDCategory* category : again->categoryDatasource()->rootCategories())
    reopened << category->name();
  EXPECT_EQ(reopened.join(QLatin1Char('|')).toStdString(),
            names.join(QLatin1Char('|')).toStdString());
  EXPECT_TRUE(named(QStringLiteral("AAA Groceries")));
  EXPECT_EQ(again->categoryDatasource()->rootCategories(), expectedRows());
}

}  // namespace
