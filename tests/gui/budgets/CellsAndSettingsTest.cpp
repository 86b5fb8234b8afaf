/*
 * Checks the settings popovers of budgets and folders and the cells that show entries. The
 * settings tests open a popover at a small anchor widget, change a control, run its action and
 * read the stored budget or folder; changes from the other side arrive as notices. The cell tests
 * build a cell directly, give it an entry, a converted line or nothing, and read its labels and
 * frames. Number locale and user defaults are shared beyond one test, so the code that changes
 * them also puts them back.
 */
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "BudgetPaneTestSupport.h"
#include "DatabaseTestSupport.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvCNumberFormatter.h"
#include "KvAmountView.h"
#include "KvBudgetFolderSettingsGuiCtrl.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvCategorySymbolView.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvOsxFieldEditor.h"
#include "KvEntryWrapperCell.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "PopoverHeight.h"
#include "KvSlider.h"
#include "KvTextField.h"
#include "KvTransactionListCtrl.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

using budgetpanetest::BudgetPaneFixture;
using budgetpanetest::click;
using budgettest::dec;

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Records each close notice.
class CloseCounter : public KvAnalyserObjectGuiDelegateProtocol {
 public:
  int closes = 0;
  void analyserObjectGuiDidClose(QObject&) override { ++closes; }
};

// Reads the slider and its guard whenever the manager tells of a change of the budget.
class SliderWatcher : public KvCBudgetsGuiProtocol {
 public:
  explicit SliderWatcher(KvBudgetSettingsGuiCtrl& ctrl) : ctrl_(ctrl) {}
  QList<bool> guards;
  void budgetListsUpdated() override {}
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {
    // The guard is read while the notice is still being delivered, since it is down again once the
    // slider's action has returned.
    guards << ctrl_.disableSliderUpdates();
  }
  void updateBudgetListKeyPath(KvCDBudgetList*, const QString&) override {}
  void budgetManagerWillDeallocate(KvCBudgetManager*) override {}

 private:
  KvBudgetSettingsGuiCtrl& ctrl_;
};

class SettingsFixture : public BudgetPaneFixture {
 protected:
  void SetUp() override {
    BudgetPaneFixture::SetUp();
    anchor = new QWidget(&window);
    anchor->setGeometry(20, 20, 30, 20);
    anchor->show();
    ctrl.setDelegate(&closes);
    folderCtrl.setDelegate(&closes);
  }
  void TearDown() override {
    // The popovers close while the anchor and the pane's window still exist; the controllers are
    // members and last beyond this call.
    ctrl.closeSettings();
    folderCtrl.closeSettings();
    BudgetPaneFixture::TearDown();
  }
  QWidget* anchor = nullptr;
  // Both controllers are given a pointer to this counter. Members are destroyed in reverse order,
  // so it must stay declared before them to outlive them.
  CloseCounter closes;
  KvBudgetSettingsGuiCtrl ctrl;
  KvBudgetFolderSettingsGuiCtrl folderCtrl;
};

TEST_F(SettingsFixture, RuleMenuOrderAndTheStoredTypes) {
  std::unique_ptr<KvMenu> menu(KvBudgetSettingsGuiCtrl::buildRulePopUpMenu());
  QStringList items;
  // Tag and text are joined, so one comparison covers order, stored value and wording. The menu
  // runs 0, 2, 1, 3, not in the order of the stored types.
  for (KvMenuItem* item : menu->items()) items << QString::number(item->tag()) + ":" + item->text();
  EXPECT_EQ(items,
            (QStringList{"0:" + text("_BUDGET_TYPE_EXPENSES"), "2:" + text("_BUDGET_TYPE_INCOME"),
                         "1:" + text("_BUDGET_TYPE_LOSS"), "3:" + text("_BUDGET_TYPE_PROFIT")}));
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, budget, bm);
  ASSERT_TRUE(ctrl.isShowing());
  // The item is picked by tag, because tag 1 is the third item of the menu.
  ctrl.rulePopUp()->menu()->itemWithTag(1)->trigger();
  EXPECT_EQ(budget->budget_type(), 1);
  EXPECT_EQ(ctrl.rulePopUp()->selectedItem()->tag(), 1);
  // The sentence follows the rule with the amount.
  EXPECT_TRUE(
      ctrl.descLabel()->text().startsWith(text("_BUDGET_TYPE_LOSS_DESC").section("%1", 0, 0)));
  // A rule beyond the four is not sent.
  ctrl.changeBudgetRule(4);
  EXPECT_EQ(budget->budget_type(), 1);
  // The popover is as high as its content needs, where the screen has the room.
  EXPECT_TRUE(kvtest::popoverContentHeightFits(
      *ctrl.contentView(), ctrl.contentView()->frame().height(), ctrl.neededHeight()));
}

TEST_F(SettingsFixture, AmountIsStoredPositiveAndShownAgainAfterASignChange) {
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, budget, bm);
  // The sign is dropped and the amount rounded to two decimals: −55.555 is stored as 55.56.
  ctrl.amountView()->setDecimalValue(dec("-55.555"));
  ctrl.amountChangedAction(*ctrl.amountView());
  EXPECT_EQ(budget->budget_amount(), dec("55.56"));
  ctrl.amountView()->setDecimalValue(dec("-55.56"));
  ctrl.amountSignChangeAction(*ctrl.amountView());
  EXPECT_EQ(ctrl.amountView()->decimalValue(), std::optional(dec("55.56")));

  // A name notice refreshes only the name; a notice without key path every field.
  ctrl.amountView()->setDecimalValue(dec("77"));
  budget->setName(QStringLiteral("Groceries"));
  ctrl.updateBudgetKeyPath(budget, QStringLiteral("name"));
  EXPECT_EQ(ctrl.titleTextField()->text(), QStringLiteral("Groceries"));
  EXPECT_EQ(ctrl.amountView()->decimalValue(), std::optional(dec("77")));
  ctrl.updateBudgetKeyPath(budget, QString());
  EXPECT_EQ(ctrl.amountView()->decimalValue(), std::optional(dec("55.56")));
}

// An amount typed with a misplaced group separator (where "," groups) is not stored: the field
// keeps the typed text, marked; corrected, it is stored.
TEST_F(SettingsFixture, ARefusedTypedAmountStaysMarkedAndIsNotStored) {
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, budget, bm);
  // The standard formatter is shared, so its locale is saved here and restored at the end. A
  // failed assertion inside the lambda leaves only the lambda, so the restore still runs.
  const QString savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
  KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("C"));
  KvTextField* field = ctrl.amountView()->amountTextField();
  auto typeAndLeave = [&](const QString& text) {
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    QTest::keyClicks(field->currentEditor(), text);
    field->resignFirstResponder();
  };
  // The comma in this text is followed by only two digits before the point, so it is no valid
  // group. The budget keeps its 100 and one character is marked.
  typeAndLeave(QStringLiteral("1,23.45"));
  EXPECT_EQ(budget->budget_amount(), dec("100"));
  EXPECT_EQ(field->text(), QStringLiteral("1,23.45"));
  EXPECT_EQ(field->cell().markedCharacters().size(), 1);
  // Here the lone comma with two digits after it is read as the decimal separator, which gives
  // 61.75 even in this locale.
  typeAndLeave(QStringLiteral("61,75"));
  EXPECT_EQ(budget->budget_amount(), dec("61.75"));
  EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
  KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
}

TEST_F(SettingsFixture, SliderIsLeftAloneWhileItsOwnChangeIsAnswered) {
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  // Without a factor the slider stands at its maximum.
  budget->setValueForKey(QVariant(), QStringLiteral("budget_warning_factor"));
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, budget, bm);
  EXPECT_EQ(ctrl.warningSlider()->value(), 1.0f);
  SliderWatcher watcher(ctrl);
  bm->addBudgetGuiController(&watcher);
  for (const float value : {0.25f, 0.5f, 0.75f}) {
    ctrl.warningSlider()->setValue(value);
    ctrl.changeWarningFactor();
    EXPECT_FLOAT_EQ(float(budget->budget_warning_factor()), value);
    EXPECT_FLOAT_EQ(ctrl.warningSlider()->value(), value);
  }
  // On an empty list the loop below would pass without checking a thing. Both come before the
  // change from elsewhere, during which the guard is down.
  ASSERT_FALSE(watcher.guards.isEmpty());
  for (bool guard : watcher.guards) EXPECT_TRUE(guard);
  EXPECT_FALSE(ctrl.disableSliderUpdates());
  // A change from elsewhere moves the slider.
  bm->changeWarningFactorForBudget(0.1f, budget);
  EXPECT_NEAR(ctrl.warningSlider()->value(), 0.1f, 1e-6);
  // The watcher lives on this test's stack, so the manager must let go of it before the test
  // returns.
  bm->removeBudgetGuiController(&watcher);
}

TEST_F(SettingsFixture, ShowingAnotherBudgetClosesTheFirstOnce) {
  KvCDBudget* first = computedBudget(QStringLiteral("First"), 0, "100", "40", 0);
  KvCDBudget* second = computedBudget(QStringLiteral("Second"), 0, "100", "40", 0);
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, first, bm);
  // Reset here, so that only the switch from the first budget to the second is counted.
  closes.closes = 0;
  ctrl.showSettingsForViewForBudgetWithBudgetManager(anchor, second, bm);
  EXPECT_EQ(closes.closes, 1);
  EXPECT_EQ(ctrl.currentBudget(), second);
  EXPECT_EQ(ctrl.titleTextField()->text(), QStringLiteral("Second"));
  // Deleting the budget closes the popover at the next notice.
  context()->deleteObject(second);
  context()->processPendingChanges();
  // The notice carries the budget just deleted, and the controller closes instead of refreshing
  // its fields.
  ctrl.updateBudgetKeyPath(second, QString());
  EXPECT_FALSE(ctrl.isShowing());
}

TEST_F(SettingsFixture, FolderSettingsRenameAndFitTheirHeight) {
  KvCDBudgetList* folder = bm->addNewBudgetListToBudgetList(nullptr);
  folder->setName(QString());
  // The pane shows the folder too, so the rename below can be seen to reach its title without a
  // direct call.
  feed({folder}, folder);
  folderCtrl.showSettingsForViewForBudgetListWithBudgetManager(anchor, folder, bm);
  ASSERT_TRUE(folderCtrl.isShowing());
  EXPECT_EQ(folderCtrl.titleTextField()->text(), QString());
  // The fixed rows, gaps and margins add up to 144; only the checkbox height depends on its text.
  // If it needs 17.2 at width 260, the expected height is 144 + 18 = 162.
  const double expected =
      20 + 4 + 16 + 22 + 16 + 4 + 16 + 22 + 4 +
      std::ceil(folderCtrl.markColoredCheckbox()->neededSizeForWidth(260).height()) + 20;
  EXPECT_EQ(folderCtrl.neededHeight(), expected);
  EXPECT_EQ(folderCtrl.popover()->contentSize().height(), expected);
  folderCtrl.titleTextField()->setText(QStringLiteral("Household"));
  folderCtrl.nameChangeAction();
  EXPECT_EQ(folder->name(), QStringLiteral("Household"));
  EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("Household"));
  click(folderCtrl.markColoredCheckbox());
  EXPECT_TRUE(folder->color_marked());
  closes.closes = 0;
  folderCtrl.closeSettings();
  EXPECT_EQ(closes.closes, 1);
  EXPECT_FALSE(folderCtrl.isShowing());
  EXPECT_EQ(folderCtrl.contentView(), nullptr);
}

// A colour change while a folder's name is being typed keeps the typing, and the platform closing
// the popup (an outside click) stores the typed name.
TEST_F(SettingsFixture, FolderSettingsKeepATypedNameThroughAColourChangeAndAnOutsideClick) {
  KvCDBudgetList* folder = bm->addNewBudgetListToBudgetList(nullptr);
  folder->setName(QStringLiteral("Old"));
  feed({folder}, folder);
  folderCtrl.showSettingsForViewForBudgetListWithBudgetManager(anchor, folder, bm);
  ASSERT_TRUE(folderCtrl.isShowing());
  // Keyboard focus needs an active window, so the popup is activated before the field is asked to
  // take the typing.
  folderCtrl.popover()->popupWindow()->activateWindow();
  ASSERT_TRUE(folderCtrl.titleTextField()->becomeFirstResponder());
  ASSERT_TRUE(folderCtrl.titleTextField()->currentEditor());
  folderCtrl.titleTextField()->currentEditor()->selectAll();
  QTest::keyClicks(folderCtrl.titleTextField()->currentEditor(), QStringLiteral("Typed"));
  folderCtrl.colorChooser()->setColor(KvColor(0.8, 0.1, 0.1, 1));
  folderCtrl.changeBudgetListColor();
  // The colour change must not end the editing, so the folder still has its old name here.
  EXPECT_TRUE(folderCtrl.titleTextField()->isEditing());
  EXPECT_EQ(folder->name(), QStringLiteral("Old"));
  // This closes the window itself and not the settings, so the controller has to notice the
  // closing and store the pending text on its own.
  folderCtrl.popover()->popupWindow()->close();
  EXPECT_FALSE(folderCtrl.isShowing());
  EXPECT_EQ(folder->name(), QStringLiteral("Typed"));
}

// ---- Entry cells ----------------------------------------------------------------------------

class EntryCellFixture : public BudgetPaneFixture {
 protected:
  void SetUp() override {
    BudgetPaneFixture::SetUp();
    // The setting lives in the shared user defaults, so it starts from 0 here and goes back to 0
    // in TearDown, whatever a test set.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        0, KvTransactionListCtrl::cellUpperTextKey());
    account = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    entry = tm->addNewTransactionWithDateAmountToAccount(now, dec("-12.34"), account);
    // The line break is there to be turned into a space in the one-line title.
    entry->setTitle(QStringLiteral("Bread\nand butter"));
  }
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        0, KvTransactionListCtrl::cellUpperTextKey());
    BudgetPaneFixture::TearDown();
  }
  KvCDAccount* account = nullptr;
  KvCDEntry* entry = nullptr;
};

TEST_F(EntryCellFixture, EntryRowsShowOneLineTitlesAndFollowTheUpperTextSetting) {
  KvEntryWrapperCell cell(QRectF(0, 0, 500, 44));
  cell.setRepresentetObject(entry);
  EXPECT_EQ(cell.titleLabel()->text(), QStringLiteral("Bread and butter"));
  EXPECT_TRUE(cell.infoLabel()->text().endsWith(" - Giro - " + text("_TRANSACTION")));
  EXPECT_TRUE(cell.warningLabel()->isHidden());
  EXPECT_EQ(cell.amountView()->currencyCode(), QStringLiteral("EUR"));
  EXPECT_EQ(cell.categorySymbolView()->transaction(), entry);
  // Right-aligned amount with a 4 pt margin; the title column ends 4 pt before it.
  const QRectF amount = cell.amountView()->frame();
  EXPECT_EQ(amount.right(), 500 - 4);
  // With an amount 100 wide, the amount starts at 396 and the title runs from 76 to 392, a width
  // of 316.
  EXPECT_EQ(cell.titleLabel()->frame(), QRectF(76, 2, amount.x() - 76 - 4, 22));
  EXPECT_EQ(cell.linkButton()->frame(), QRectF(4, 2, 32, 40));

  // The cell is not given the entry again; it takes up the new setting on the notification. The
  // entry has no contact, so the upper line says so.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      1, KvTransactionListCtrl::cellUpperTextKey());
  kvp::NotificationCenter::defaultCenter().post(
      KvTransactionListCtrl::cellDisplayChangedNotification());
  EXPECT_EQ(cell.titleLabel()->text(), text("_TRANSACTION_WITHOUT_CONTACT"));

  // An account in a currency the registry does not know: no code, no symbol.
  account->setCurrency(QStringLiteral("XQQ"));
  // The account was changed without a notice to the cell, so the cell is refreshed by hand.
  cell.updateFromRepresentetObject();
  EXPECT_EQ(cell.amountView()->currencyCode(), QString());
  EXPECT_EQ(cell.amountView()->currencySymbol(), QString());
  // Nothing at all.
  cell.setRepresentetObject(std::monostate());
  EXPECT_EQ(cell.titleLabel()->text(), QStringLiteral("???"));
  EXPECT_EQ(cell.infoLabel()->text(), QStringLiteral("???"));
}

TEST_F(EntryCellFixture, ConvertedLinesNoteTheirSourceCurrencyAndLinkToTheirEntry) {
  // Says that it can show entries and records which one the cell's link asks for.
  struct Shown : dbtest::RecordingWindow {
    QList<kvp::ManagedObject*> entries;
    bool respondsToShowEntryInTransactionGui() const override { return true; }
    void showEntryInTransactionGui(kvp::ManagedObject* e) override { entries << e; }
  };
  auto shown = std::make_shared<Shown>();
  db->setOpenDatabaseGuiCtrl(shown);
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  KvCAnalyserEntryWrapper line;
  // The line is half of the entry's −12.34, in EUR with USD as its source. Title and link come
  // from the original entry, the type text from the line.
  line.amount = dec("-6.17");
  line.isCircaAmount = true;
  line.currency = QStringLiteral("EUR");
  line.originalCurrency = QStringLiteral("USD");
  line.type = QStringLiteral("Split");
  line.originalEntry = entry;
  line.date = now;
  line.account = account;
  line.category = food;
  KvEntryWrapperCell cell(QRectF(0, 0, 600, 44));
  cell.setRepresentetObject(line);
  EXPECT_EQ(cell.titleLabel()->text(), QStringLiteral("Bread and butter"));
  EXPECT_TRUE(cell.infoLabel()->text().endsWith(" - Giro - Split"));
  ASSERT_FALSE(cell.warningLabel()->isHidden());
  EXPECT_EQ(cell.warningLabel()->text(),
            "[" + KvCCurrencyManager::sharedManager().currencyForIsoCode("USD")->name() + "]");
  EXPECT_EQ(cell.warningLabel()->textColor(), KvColor::redColor());
  // The note stands 4 to the right of the info text: after a text 200 wide it starts at 280.
  EXPECT_EQ(cell.warningLabel()->frame().x(), 76 + cell.infoLabel()->frame().width() + 4);
  EXPECT_TRUE(cell.amountView()->isCircaValue());
  EXPECT_EQ(cell.categorySymbolView()->category(), food);
  click(cell.linkButton());
  EXPECT_EQ(shown->entries, QList<kvp::ManagedObject*>{entry});
  // An unknown source currency gives no note.
  line.originalCurrency = QStringLiteral("XQQ");
  cell.setRepresentetObject(line);
  // The same cell showed the USD note just before, so this also proves that an old note is taken
  // away.
  EXPECT_TRUE(cell.warningLabel()->isHidden());
  // The recording window is taken off the database before the test ends, so teardown runs without
  // it.
  db->setOpenDatabaseGuiCtrl(nullptr);
}

}  // namespace
