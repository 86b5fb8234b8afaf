/*
 * Drives three list popovers, for accounts, categories and contacts, from the outside: it shows
 * them for a budget or chart, clicks their real widgets, and checks both the displayed rows and
 * the values stored in the object. Each fixture builds its test data first, then show() opens the
 * controller for it. The helpers turn the controller's row array into short texts, and a text's
 * position in that list is also the table row from which the matching cell is fetched. The
 * expected row lists therefore check the order and supply the indexes for later clicks.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cmath>

#include "FilterTestSupport.h"
#include "KvAnalyserObjectAccountsAccountCell.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectCategoryCell.h"
#include "KvAnalyserObjectContactCell.h"
#include "KvAnalyserObjectContactsGuiCtrl.h"
#include "KvButton.h"
#include "KvCDContact.h"
#include "KvCategorySymbolView.h"
#include "KvCheckbox.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenCloseIndicatorButton.h"
#include "KvOsxAnalyserStandardTableRowView.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "PopoverHeight.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

using Kind = KvAnalyserObjectRow::Kind;

// Expected texts come from the string table by key, so the row lists hold for whatever language is
// loaded.
QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// The assertion ends only this helper, not the calling test. It covers the widget alone: in a call
// like click(cell->activeCheckbox()) the cell has already been dereferenced before the check runs.
void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The rows as short texts: "T:<title>", "-" for a spacer, the object's title, "S:<title>".
template <typename Ctrl, typename TitleOf>
QStringList rowTexts(const Ctrl& ctrl, TitleOf titleOf) {
  // One text is added per row, spacers included, so an index in the result is also the table row.
  // The prefixes keep a section title or special row from being mistaken for an object of the same
  // name.
  QStringList texts;
  for (const KvAnalyserObjectRow& row : ctrl.objectsArray()) {
    switch (row.kind) {
      case Kind::Title:
        texts << QStringLiteral("T:") + row.title;
        break;
      case Kind::Spacer:
        texts << QStringLiteral("-");
        break;
      case Kind::Special:
        texts << QStringLiteral("S:") + row.title;
        break;
      case Kind::Object:
        // titleOf is called for object rows only; in the other kinds the text comes from the row
        // itself.
        texts << titleOf(row.object);
        break;
    }
  }
  return texts;
}

template <typename Cell, typename Ctrl>
Cell* cellAt(const Ctrl& ctrl, int row) {
  // Gives null when the view at that row is of another cell class, for example when an account
  // cell is asked for at a title row.
  return dynamic_cast<Cell*>(ctrl.tableView()->osxTableView()->viewAtRow(row));
}

// ---- Accounts ------------------------------------------------------------------------------

class AccountsPopoverFixture
    : public filtertest::FilterPopoverFixtureOf<KvAnalyserObjectAccountsGuiCtrl> {
 protected:
  void SetUp() override {
    // The base class prepares window, anchor and database, so it has to run before the window is
    // used.
    filtertest::FilterPopoverFixtureOf<KvAnalyserObjectAccountsGuiCtrl>::SetUp();
    window.resize(500, 600);
  }
  // The two flags choose the section. The old flag wins: the account "Old" below is made with
  // funds true and old true, yet it is expected among the old accounts only.
  KvCDAccount* account(const QString& title, const QString& currency, bool funds, bool old) {
    KvCDAccount* made = newAccount(title, currency);
    made->setIncluded_in_funds(funds);
    made->setOld_account(old);
    return made;
  }
  // A failed assertion here returns to the test, which then carries on, so later cell lookups may
  // fail as a consequence of this one.
  void show(KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager) {
    ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, object, manager);
    ASSERT_TRUE(ctrl.isShowing());
  }
  QStringList rows() const {
    return rowTexts(ctrl, [](kvp::ManagedObject* object) {
      // The cast relies on the object rows of this popover holding accounts and nothing else.
      return static_cast<KvCDAccount*>(object)->title();
    });
  }
  // Finds the first match and gives -1 when no row has the title, so account titles within one
  // test have to differ.
  int rowOf(const QString& title) const { return int(rows().indexOf(title)); }
};

// Which sections show, how the first is titled and where spacers go, by the groups present.
TEST_F(AccountsPopoverFixture, SectionsFollowTheAccountGroupsPresent) {
  // The three flags say which accounts to create. The expected list also drives the height and
  // group checks, so its order must be the table's order.
  struct Case {
    const char* name;
    bool active, inactive, old;
    QStringList expected;
  };
  // The first section is called plain accounts until inactive ones exist; then it is named active
  // accounts to tell the two apart. Spacers stand only between sections: one group gives none, two
  // give one, three give two.
  const Case cases[] = {
      {"active and old",
       true,
       false,
       true,
       {"T:" + text("_ACCOUNTS"), "Giro", "-", "T:" + text("_OLD_ACCOUNTS"), "Old"}},
      {"all three",
       true,
       true,
       true,
       {"T:" + text("_ACTIVE_ACCOUNTS"), "Giro", "-", "T:" + text("_INACTIVE_ACCOUNTS"), "Cash",
        "-", "T:" + text("_OLD_ACCOUNTS"), "Old"}},
      {"only old", false, false, true, {"T:" + text("_OLD_ACCOUNTS"), "Old"}},
  };
  KvCDBudget* budget = newBudget(QStringLiteral("Food"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Accounts left by the previous case would add sections to this one, so the context is emptied
    // of them before new ones are made.
    for (KvCDAccount* existing : all<KvCDAccount>(QStringLiteral("Account")))
      context()->deleteObject(existing);
    context()->processPendingChanges();
    if (c.active) account(QStringLiteral("Giro"), QStringLiteral("EUR"), true, false);
    if (c.inactive) account(QStringLiteral("Cash"), QStringLiteral("EUR"), false, false);
    if (c.old) account(QStringLiteral("Old"), QStringLiteral("EUR"), true, true);
    context()->processPendingChanges();
    // Opened only after the accounts exist and the pending changes are processed, so the list is
    // built from the finished set.
    show(budget, bm);
    EXPECT_EQ(rows(), c.expected);
    // Spacers 12 pt, every other row 22; titles are the group rows.
    for (int row = 0; row < int(c.expected.size()); ++row) {
      // With all three groups the spacers are rows 2 and 5, so those two must answer 12 and the
      // other six 22.
      EXPECT_EQ(ctrl.heightOfRow(*ctrl.tableView(), row),
                std::optional<double>(c.expected[row] == "-" ? 12 : 22));
      EXPECT_EQ(ctrl.isGroupRow(row), c.expected[row].startsWith("T:"));
    }
    // One past the last row must answer false instead of reading beyond the row array.
    EXPECT_FALSE(ctrl.isGroupRow(int(c.expected.size())));
    // Closed so that the isShowing() check in show() proves something for the next case; a popover
    // still open would satisfy it already.
    ctrl.closeSettings();
  }
}

// The section's all-checkbox hides the rows' checkboxes and leaves the explicit set alone.
TEST_F(AccountsPopoverFixture, AllCheckboxHidesRowCheckboxesAndKeepsTheChosenAccounts) {
  KvCDAccount* giro = account(QStringLiteral("Giro"), QStringLiteral("EUR"), true, false);
  account(QStringLiteral("Savings"), QStringLiteral("EUR"), true, false);
  KvCDBudget* budget = newBudget(QStringLiteral("Food"), 0);
  // Puts the budget in the state where the explicit account set counts. With the flag on, the rows
  // would have no checkboxes to test.
  budget->setIs_auto_active_accounts(false);
  bm->addAccountToAnalyserObject(giro, budget);
  show(budget, bm);
  window.resize(500, 600);
  // Both cells are looked up by title, not by fixed row, so this part does not depend on how the
  // accounts are sorted.
  auto* giroCell = cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Giro"));
  auto* savingsCell = cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Savings"));
  ASSERT_TRUE(giroCell && savingsCell);
  EXPECT_TRUE(giroCell->showCheckbox());
  EXPECT_TRUE(giroCell->isOn());
  EXPECT_EQ(giroCell->titleLabel()->textColor(), KvColor::blackColor());
  EXPECT_EQ(giroCell->titleLabel()->font(), ctrl.assignedAccountFont());
  EXPECT_FALSE(savingsCell->isOn());
  EXPECT_EQ(savingsCell->titleLabel()->textColor(), KvColor::grayColor());
  EXPECT_EQ(savingsCell->titleLabel()->font(), ctrl.unassignedAccountFont());
  // Rows with and without checkbox align: the checkbox keeps its place.
  const double checkboxRight = giroCell->activeCheckbox()->frame().right();
  // The picture starts 4 pt right of the checkbox. The same distance is checked again below when
  // the checkbox is hidden, which proves that its place stays reserved.
  EXPECT_EQ(giroCell->imgView()->frame().x(), checkboxRight + 4);

  // The title of a row toggles like its checkbox: the stored set decides.
  click(savingsCell->invisibleOverlayButton());
  EXPECT_TRUE(budget->accounts().contains(accountTitled(QStringLiteral("Savings"))));
  // The cell is fetched again after the click, so the test does not rely on the list keeping its
  // cell views when it updates.
  click(cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Savings"))->activeCheckbox());
  EXPECT_FALSE(budget->accounts().contains(accountTitled(QStringLiteral("Savings"))));

  // Row 0 is the section title, whose checkbox stands for the whole group.
  auto* title = cellAt<KvAnalyserObjectAccountsTitleCell>(ctrl, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(title->allCheckbox()->isON());
  click(title->allCheckbox());
  EXPECT_TRUE(budget->is_auto_active_accounts());
  // Savings now counts too, but only through the flag. The stored set still holds just Giro, which
  // is what makes switching back possible without loss.
  EXPECT_EQ(budget->accounts(), QList<KvCDAccount*>{giro});
  giroCell = cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Giro"));
  EXPECT_FALSE(giroCell->showCheckbox());
  EXPECT_EQ(giroCell->titleLabel()->textColor(), KvColor::blackColor());
  EXPECT_EQ(giroCell->titleLabel()->font(), ctrl.assignedAccountFont());
  EXPECT_EQ(giroCell->imgView()->frame().x(), checkboxRight + 4);
  // No action while the section counts as a whole.
  click(giroCell->invisibleOverlayButton());
  EXPECT_EQ(budget->accounts(), QList<KvCDAccount*>{giro});

  // Turning the flag off brings back the earlier choice: Giro is on again although nobody clicked
  // it.
  click(cellAt<KvAnalyserObjectAccountsTitleCell>(ctrl, 0)->allCheckbox());
  EXPECT_FALSE(budget->is_auto_active_accounts());
  EXPECT_TRUE(cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Giro"))->isOn());
  // Clicks never select a row.
  QTest::mouseClick(ctrl.tableView()->osxTableView(), Qt::LeftButton, {}, QPoint(150, 11));
  // The click at y 11 hits the middle of row 0, which is 22 pt high, and the selection must stay
  // empty.
  EXPECT_TRUE(ctrl.tableView()->osxTableView()->selectedRowIndexes().empty());
  auto* rowView = dynamic_cast<KvOsxAnalyserStandardTableRowView*>(
      ctrl.tableView()->osxTableView()->rowViewAtRow(0));
  ASSERT_NE(rowView, nullptr);
  // The standard theme's inspector ground, in every theme.
  EXPECT_EQ(rowView->backgroundColorKavaro(), std::optional<KvColor>(KvColor(0.97, 0.97, 0.98, 1)));
}

// Another currency than the analysed one shows in red brackets and narrows the title.
TEST_F(AccountsPopoverFixture, ForeignCurrencyShowsBracketedAndFollowsTheChosenCurrency) {
  // One account in the budget's currency and one in another, so each serves as the comparison for
  // the other.
  account(QStringLiteral("Giro"), QStringLiteral("EUR"), true, false);
  account(QStringLiteral("Dollars"), QStringLiteral("USD"), true, false);
  KvCDBudget* budget = newBudget(QStringLiteral("Food"), 0);
  show(budget, bm);
  auto* euro = cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Giro"));
  auto* dollar = cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Dollars"));
  ASSERT_TRUE(euro && dollar);
  EXPECT_FALSE(euro->currencyLabel()->isVisible());
  EXPECT_TRUE(dollar->currencyLabel()->isVisible());
  EXPECT_EQ(dollar->currencyLabel()->text(), QStringLiteral("[USD]"));
  EXPECT_EQ(dollar->currencyLabel()->textColor(), KvColor::redColor());
  EXPECT_EQ(dollar->currencyLabel()->frame().right(), dollar->frame().width());
  // The bracketed label sits at the cell's right edge and the title gives up exactly its width. If
  // the label took 40 pt, the dollar title would be 40 pt narrower than the euro one.
  EXPECT_EQ(dollar->titleLabel()->frame().width(),
            euro->titleLabel()->frame().width() - dollar->currencyLabel()->frame().width());
  // Menu items carry the numeric ISO 4217 code as their tag: 978 for the euro here, 840 for the
  // dollar below.
  EXPECT_EQ(ctrl.currencyPopUp()->selectedItem()->tag(), 978);

  // Choosing the dollar from the menu stores it and the brackets move to the euro account.
  KvMenuItem* usd = ctrl.currencyPopUp()->menu()->itemWithTag(840);
  ASSERT_NE(usd, nullptr);
  usd->trigger();
  EXPECT_EQ(budget->currency(), QStringLiteral("USD"));
  // Both cells are checked after the switch, since the brackets depend on comparing each account's
  // currency with the chosen one, not on a fixed home currency.
  EXPECT_TRUE(cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Giro"))->showCurrency());
  EXPECT_FALSE(cellAt<KvAnalyserObjectAccountsAccountCell>(ctrl, rowOf("Dollars"))->showCurrency());
  // A foreign sender changes nothing.
  ctrl.changeCurrency(ctrl.transferPopup());
  // The transfer popup is passed as the sender, so its selected item must not be taken for a
  // currency.
  EXPECT_EQ(budget->currency(), QStringLiteral("USD"));
}

// A balance chart has no transfer setting; the list moves up. A budget has it.
TEST_F(AccountsPopoverFixture, TransferOptionOnlyWhereTransfersMatter) {
  makeAnalysesManagers();
  account(QStringLiteral("Giro"), QStringLiteral("EUR"), true, false);
  KvCDBudget* budget = newBudget(QStringLiteral("Food"), 0);
  show(budget, bm);
  EXPECT_FALSE(ctrl.transferPopup()->isHidden());
  const QRectF border = ctrl.borderView()->frame();
  // The top edge adds up to 20 + 16 + 4 + 22 + 16 = 78 for the currency block, plus 16 + 4 + 22 +
  // 16 = 58 for the transfer block, which makes 136.
  EXPECT_EQ(border.topLeft(), QPointF(20, 136));
  EXPECT_EQ(border.width(), 260);
  EXPECT_TRUE(kvtest::popoverContentHeightFits(*ctrl.contentView(), border.height(), 244));
  const QStringList titles = [&] {
    QStringList result;
    for (KvMenuItem* item : ctrl.transferPopup()->menu()->items())
      result << QString::number(item->tag()) + ":" + item->text();
    return result;
  }();
  // Tags are checked together with the texts because the tag is the value that gets stored:
  // triggering the item tagged 2 must leave 2 in the budget.
  EXPECT_EQ(titles, (QStringList{"0:" + text("_TRANSFER_OPTION_INCLUDE"),
                                 "1:" + text("_TRANSFER_OPTION_IGNORE"),
                                 "2:" + text("_TRANSFER_OPTION_IGNORE_BETWEEN_ACTIVE_ACCOUNTS")}));
  ctrl.transferPopup()->menu()->itemWithTag(2)->trigger();
  EXPECT_EQ(budget->transfer_entry_option(), 2);

  KvCDChart* chart = newChart();
  chart->setChart_data_source_type(0);
  show(chart, charts.get());
  EXPECT_TRUE(ctrl.transferPopup()->isHidden());
  EXPECT_TRUE(ctrl.transferLabel()->isHidden());
  // With the transfer block hidden the list starts at 78 instead of 136, so no gap is left where
  // the block was.
  EXPECT_EQ(ctrl.borderView()->frame().y(), 20 + 16 + 4 + 22 + 16);
  // The same controller goes back to the budget. The popup has to reappear and take its selection,
  // 2, from the object instead of keeping the chart's state.
  show(budget, bm);
  EXPECT_FALSE(ctrl.transferPopup()->isHidden());
  EXPECT_EQ(ctrl.transferPopup()->selectedItem()->tag(), 2);
}

// ---- Categories ----------------------------------------------------------------------------

class CategoriesPopoverFixture
    : public filtertest::FilterPopoverFixtureOf<KvAnalyserObjectCategoriesGuiCtrl> {
 protected:
  void SetUp() override {
    filtertest::FilterPopoverFixtureOf<KvAnalyserObjectCategoriesGuiCtrl>::SetUp();
    window.resize(500, 700);
    categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // this manager without checking it.
    ASSERT_NE(categories, nullptr);
    for (KvCDCategory* existing : all<KvCDCategory>(QStringLiteral("Category")))
      context()->deleteObject(existing);
    home = categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Home"), nullptr);
    // Lower case on purpose: "car" is expected before "Home", while a plain character comparison
    // would put the capital H first.
    car = categories->addNewCategoryWithNameSuperCategory(QStringLiteral("car"), nullptr);
    rent = categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Rent"), home);
    energy = categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Energy"), home);
    // The only category on the third level, needed to check the indentation and the nested open
    // state.
    power = categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Power"), energy);
    context()->processPendingChanges();
    budget = newBudget(QStringLiteral("Food"), 0);
    // Starts with the filter on and both shortcuts off, so each category row shows its own
    // checkbox.
    budget->setUse_categories(true);
    budget->setIs_all_categories(false);
    budget->setIs_using_no_category_objects(false);
  }
  void show() {
    ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, budget, bm);
    ASSERT_TRUE(ctrl.isShowing());
  }
  QStringList rows() const {
    return rowTexts(ctrl, [](kvp::ManagedObject* object) {
      return static_cast<KvCDCategory*>(object)->name();
    });
  }
  // Finds only rows that are currently listed: a subcategory needs its parents open first. Special
  // rows carry the "S:" prefix, so the tests fetch those by row number.
  KvAnalyserObjectCategoryCell* cell(const QString& title) const {
    return cellAt<KvAnalyserObjectCategoryCell>(ctrl, int(rows().indexOf(title)));
  }
  // Clicks the open/close indicator, so one call opens a closed category and closes an open one.
  void toggleOpen(const QString& title) {
    KvAnalyserObjectCategoryCell* row = cell(title);
    ASSERT_NE(row, nullptr);
    click(row->indicatorButton());
  }

  KvCCategoryManager* categories = nullptr;
  KvCDCategory *home = nullptr, *car = nullptr, *rent = nullptr, *energy = nullptr,
               *power = nullptr;
  KvCDBudget* budget = nullptr;
};

TEST_F(CategoriesPopoverFixture, TreeOpensLevelByLevelAndKeepsItsOpenSetAcrossShows) {
  show();
  const QString noCat = "S:" + text("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES");
  const QString include = "S:" + text("_INCLUDE_SUBCATEGORIES");
  // These five rows precede the categories: the special section is rows 0 to 2, the spacer row 3,
  // the categories title row 4. The first category is therefore row 5.
  const QStringList head = {"T:" + text("_SPECIAL_FEATURES"), noCat, include, "-",
                            "T:" + text("_CATEGORIES")};
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home"}));
  EXPECT_EQ(cell("Home")->insetValue(), 0);
  EXPECT_TRUE(cell("Home")->indicatorButton()->isVisible());
  EXPECT_FALSE(cell("car")->indicatorButton()->isVisible());

  toggleOpen("Home");
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home", "Energy", "Rent"}));
  // Each level adds 8 pt of inset: Home 0, Energy 8, Power 16.
  EXPECT_EQ(cell("Energy")->insetValue(), 8);
  EXPECT_TRUE(cell("Home")->indicatorIsOpen());
  toggleOpen("Energy");
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home", "Energy", "Power", "Rent"}));
  EXPECT_EQ(cell("Power")->insetValue(), 16);
  // Left margin 8, plus inset 16 for the third level, plus 22 for the indicator's place, so the
  // checkbox starts at 46. Power has no subcategories, yet the place is kept.
  EXPECT_EQ(cell("Power")->activeCheckbox()->frame().x(), 8 + 16 + 22);
  toggleOpen("Home");
  // Closing Home hides its whole subtree but does not close Energy, which the second opening below
  // relies on.
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home"}));
  // Nothing of the open state is stored in the database.
  EXPECT_FALSE(context()->hasChanges() && budget->changedValues().contains("categories"));

  // The open set outlives a close, and the inner category is open again with its parent.
  ctrl.closeSettings();
  show();
  toggleOpen("Home");
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home", "Energy", "Power", "Rent"}));

  // A deleted category drops out of the open set.
  context()->deleteObject(energy);
  // The deletion has to be processed before the refresh, so that the rebuilt list no longer finds
  // the category.
  context()->processPendingChanges();
  ctrl.refresh();
  EXPECT_FALSE(rows().contains("Energy"));
  EXPECT_TRUE(rows().contains("Rent"));
  // The set held Home and Energy; with Energy deleted, Home alone is left.
  EXPECT_EQ(ctrl.openCats().size(), 1u);
}

TEST_F(CategoriesPopoverFixture, ChosenParentBringsItsSubcategoriesWhileIncluded) {
  // Only the parent is stored as chosen. Whether Rent counts as well depends on the
  // include-subcategories row.
  bm->addCategoryToAnalyserObject(home, budget);
  show();
  toggleOpen("Home");
  EXPECT_TRUE(cell("Home")->isOn());
  EXPECT_TRUE(cell("Rent")->showCheckbox());
  EXPECT_FALSE(cell("Rent")->isOn());
  EXPECT_EQ(cell("Rent")->titleLabel()->textColor(), KvColor::grayColor());

  // Row 2 is the include-subcategories row, addressed by number because it is not an object row.
  KvAnalyserObjectCategoryCell* includeRow = cellAt<KvAnalyserObjectCategoryCell>(ctrl, 2);
  ASSERT_NE(includeRow, nullptr);
  EXPECT_FALSE(includeRow->showSymbol());
  EXPECT_EQ(includeRow->insetValue(), 0);
  // Clicking the special row's title switches its checkbox and stores it.
  click(includeRow->invisibleOverlayButton());
  EXPECT_TRUE(budget->is_merge_subcategories());
  // Rent now counts through its chosen parent, so it loses its own checkbox and turns black. Home
  // was chosen itself and keeps its checkbox.
  EXPECT_FALSE(cell("Rent")->showCheckbox());
  EXPECT_EQ(cell("Rent")->titleLabel()->textColor(), KvColor::blackColor());
  EXPECT_EQ(cell("Rent")->titleLabel()->font(), ctrl.assignedCategoryFont());
  EXPECT_TRUE(cell("Home")->showCheckbox());

  click(cellAt<KvAnalyserObjectCategoryCell>(ctrl, 2)->activeCheckbox());
  // Rent is unchecked again afterwards: including subcategories never added it to the stored set.
  EXPECT_FALSE(budget->is_merge_subcategories());
  EXPECT_TRUE(cell("Rent")->showCheckbox());
  EXPECT_FALSE(cell("Rent")->isOn());

  // The all-checkbox: no row has its own checkbox.
  click(cellAt<KvAnalyserObjectAccountsTitleCell>(ctrl, 4)->allCheckbox());
  EXPECT_TRUE(budget->is_all_categories());
  // Home is in this list too, unlike in the include case above: when all categories count, a
  // directly chosen one has no checkbox either.
  for (const QString& name : {"car", "Home", "Rent"}) EXPECT_FALSE(cell(name)->showCheckbox());
  // The entries-without-category row: symbol without category, stored on click.
  KvAnalyserObjectCategoryCell* noCategory = cellAt<KvAnalyserObjectCategoryCell>(ctrl, 1);
  EXPECT_TRUE(noCategory->showSymbol());
  EXPECT_EQ(noCategory->catSymbolView()->category(), nullptr);
  // This row stays clickable while all categories are chosen, because entries without a category
  // are a separate flag.
  click(noCategory->activeCheckbox());
  EXPECT_TRUE(budget->is_using_no_category_objects());
}

TEST_F(CategoriesPopoverFixture, SearchKeepsTheSpecialSectionOnlyOnAMatchAndListsFlat) {
  show();
  // Opened before the search so that the end of the test can check that this state returns.
  toggleOpen("Home");
  const QString noCatTitle = text("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES");
  // Part of the special title (other case): the special section stays with that row alone.
  const QString part = noCatTitle.mid(3, 6).toUpper();
  ctrl.searchField()->setText(part);
  EXPECT_TRUE(ctrl.searchModus());
  ASSERT_GE(rows().size(), 2);
  // Only the first two rows are compared. The search text is cut from a localized title and could
  // match a category name as well, which would add rows after them.
  EXPECT_EQ(rows().mid(0, 2), (QStringList{"T:" + text("_SPECIAL_FEATURES"), "S:" + noCatTitle}));

  ctrl.searchField()->setText(QStringLiteral("ow"));
  // Only Power contains "ow". It is listed although Energy was never opened and without its
  // parents, so the search covers closed branches too.
  EXPECT_EQ(rows(), (QStringList{"T:" + text("_CATEGORIES"), "Power"}));
  KvAnalyserObjectCategoryCell* power = cellAt<KvAnalyserObjectCategoryCell>(ctrl, 1);
  ASSERT_NE(power, nullptr);
  EXPECT_TRUE(power->searchMode());
  EXPECT_EQ(power->insetValue(), 0);
  EXPECT_FALSE(power->indicatorButton()->isVisible());
  // No inset and no indicator place in the search list, so the checkbox sits at the plain margin
  // of 8 instead of the tree's 46.
  EXPECT_EQ(power->activeCheckbox()->frame().x(), 8);

  ctrl.searchField()->setText(QStringLiteral("zzz"));
  // Without a match even the section titles go, not just the object rows.
  EXPECT_TRUE(rows().isEmpty());
  // Cleared: the full list with the categories open before the search.
  ctrl.searchField()->clear();
  EXPECT_FALSE(ctrl.searchModus());
  EXPECT_TRUE(rows().contains("Rent"));
  EXPECT_EQ(cell("Rent")->insetValue(), 8);
}

TEST_F(CategoriesPopoverFixture, UseCheckboxCollapsesThePopover) {
  budget->setUse_categories(false);
  show();
  // What remains is the checkbox between two margins of 20. A needed height of 17.2 would be
  // rounded up to 18 and give 58.
  const double collapsed =
      2 * 20 + std::ceil(ctrl.useCategoriesCheckbox()->neededSizeForWidth(300).height());
  EXPECT_EQ(ctrl.contentView()->frame().height(), collapsed);
  EXPECT_TRUE(ctrl.objectsArray().empty());
  EXPECT_TRUE(ctrl.searchField()->isHidden());
  click(ctrl.useCategoriesCheckbox());
  EXPECT_TRUE(budget->use_categories());
  // One click on the checkbox must both store the flag and open the popover to its full height.
  EXPECT_EQ(ctrl.popover()->contentSize().height(), 400);
  EXPECT_FALSE(ctrl.searchField()->isHidden());
  EXPECT_FALSE(ctrl.objectsArray().empty());
  // Foreign senders are ignored.
  ctrl.changeUseCategories(ctrl.searchField());
  // The search field is no checkbox, so both handlers must leave the flags as they were, true and
  // false.
  ctrl.changeIsAllCategories(ctrl.searchField());
  EXPECT_TRUE(budget->use_categories());
  EXPECT_FALSE(budget->is_all_categories());
}

// The walked tree is kept between refreshes: a click keeps it; a new, renamed or moved category
// shows at the next refresh.
TEST_F(CategoriesPopoverFixture, TreeChangesShowAtTheNextRefresh) {
  show();
  toggleOpen("Home");
  const QStringList head = {"T:" + text("_SPECIAL_FEATURES"),
                            "S:" + text("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES"),
                            "S:" + text("_INCLUDE_SUBCATEGORIES"), "-", "T:" + text("_CATEGORIES")};
  click(cell("Rent")->activeCheckbox());
  EXPECT_EQ(budget->categories(), QList<KvCDCategory*>{rent});
  // Choosing Rent leaves the list and its open categories as they were.
  EXPECT_EQ(rows(), (head + QStringList{"car", "Home", "Energy", "Rent"}));
  categories->changeNameForCategory(QStringLiteral("Apartment"), rent);
  categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Books"), nullptr);
  context()->processPendingChanges();
  ctrl.refresh();
  // The rename also moves the row: Apartment sorts before Energy, where Rent stood after it. Books
  // goes in front of car.
  EXPECT_EQ(rows(), (head + QStringList{"Books", "car", "Home", "Apartment", "Energy"}));
  power->setSuper_category(home);
  context()->processPendingChanges();
  ctrl.refresh();
  // Power now sits directly under Home, so it shows although Energy was never opened.
  EXPECT_EQ(rows(), (head + QStringList{"Books", "car", "Home", "Apartment", "Energy", "Power"}));
}

// ---- Contacts ------------------------------------------------------------------------------

class ContactsPopoverFixture
    : public filtertest::FilterPopoverFixtureOf<KvAnalyserObjectContactsGuiCtrl> {
 protected:
  void SetUp() override {
    filtertest::FilterPopoverFixtureOf<KvAnalyserObjectContactsGuiCtrl>::SetUp();
    window.resize(500, 700);
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    // Ends the set-up early, since person() and company() use the manager unchecked.
    ASSERT_NE(contacts, nullptr);
    budget = newBudget(QStringLiteral("Food"), 0);
    budget->setUse_contacts(true);
    budget->setIs_all_contacts(false);
    budget->setIs_using_no_contact_objects(false);
  }
  // The person flag is set before the names. An empty last name is allowed and used by the tests
  // below.
  KvCDContact* person(const QString& first, const QString& last) {
    KvCDContact* contact = contacts->addNewContact();
    contacts->setIsPersonForContact(true, contact);
    contacts->setFirstNameForContact(first, contact);
    contacts->setLastNameForContact(last, contact);
    return contact;
  }
  KvCDContact* company(const QString& name) {
    KvCDContact* contact = contacts->addNewContact();
    contacts->setIsPersonForContact(false, contact);
    contacts->setCompanyNameForContact(name, contact);
    return contact;
  }
  void show() {
    ctrl.showSettingsForViewForAnalyserObjectWithAnalyserManager(anchor, budget, bm);
    ASSERT_TRUE(ctrl.isShowing());
  }
  QStringList rows() const {
    return rowTexts(ctrl, [](kvp::ManagedObject* object) {
      const QString name =
          static_cast<KvCDContact*>(object)->representation_name_with_other_names();
      // A contact with no name gets a visible marker, so a failing comparison shows which row it
      // is. The text on the cell itself is checked separately.
      return name.isEmpty() ? QStringLiteral("<unnamed>") : name;
    });
  }

  KvCContactManager* contacts = nullptr;
  KvCDBudget* budget = nullptr;
};

TEST_F(ContactsPopoverFixture, PersonsAndCompaniesSortTogetherIgnoringCase) {
  // Created in the order Zoe, acme, Bert, so neither creation order nor a case-sensitive sort,
  // which would put acme last, gives the expected list.
  KvCDContact* zoe = person(QStringLiteral("Zoe"), QString());
  company(QStringLiteral("acme"));
  person(QStringLiteral("Bert"), QString());
  contacts->addNewContact();  // no name at all
  show();
  // Four rows come before the contacts here, one fewer than for categories, as there is no
  // subcategory row.
  const QStringList names = rows().mid(4);
  // Exactly the four contacts made above, so the fixture's database must hold none of its own. The
  // row numbers used below depend on it: unnamed 4, acme 5, Bert 6, Zoe 7.
  ASSERT_EQ(names.size(), 4);
  EXPECT_EQ(names.mid(1), (QStringList{"acme", "Bert", "Zoe"}));
  EXPECT_EQ(rows().mid(0, 4), (QStringList{"T:" + text("_SPECIAL_FEATURES"),
                                           "S:" + text("_TRANSACTIONS_WITHOUT_ASSIGNED_CONTACTS"),
                                           "-", "T:" + text("_CONTACTS")}));
  auto* unnamed = cellAt<KvAnalyserObjectContactCell>(ctrl, 4);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->title(), text("_CONTACT_WITHOUT_NAME"));

  // Chosen black in the medium font, unchosen grey in the light one.
  bm->addContactToAnalyserObject(zoe, budget);
  // Zoe was added through the manager and not by a click in the list, so the test refreshes the
  // list itself.
  ctrl.refresh();
  auto* zoeCell = cellAt<KvAnalyserObjectContactCell>(ctrl, 7);
  auto* bertCell = cellAt<KvAnalyserObjectContactCell>(ctrl, 6);
  EXPECT_TRUE(zoeCell->isOn());
  EXPECT_EQ(zoeCell->titleLabel()->font(), ctrl.assignedContactFont());
  EXPECT_EQ(bertCell->titleLabel()->textColor(), KvColor::grayColor());
  EXPECT_EQ(bertCell->titleLabel()->font(), ctrl.unassignedContactFont());
  const double withCheckbox = bertCell->imgView()->frame().x();
  EXPECT_GT(withCheckbox, 8);

  // The all-checkbox: no checkboxes, all black, the picture at the left margin.
  click(cellAt<KvAnalyserObjectAccountsTitleCell>(ctrl, 3)->allCheckbox());
  EXPECT_TRUE(budget->is_all_contacts());
  bertCell = cellAt<KvAnalyserObjectContactCell>(ctrl, 6);
  EXPECT_FALSE(bertCell->showCheckbox());
  EXPECT_EQ(bertCell->titleLabel()->textColor(), KvColor::blackColor());
  // Unlike in the accounts list, the place of the hidden checkbox is given up and the picture
  // moves to the margin.
  EXPECT_EQ(bertCell->imgView()->frame().x(), 8);
}

TEST_F(ContactsPopoverFixture, SpecialRowShowsTheOutlineAndTogglesOnItsTitle) {
  person(QStringLiteral("Bert"), QString());
  show();
  auto* special = cellAt<KvAnalyserObjectContactCell>(ctrl, 1);
  ASSERT_NE(special, nullptr);
  // The row stands for entries without a contact, so it has none itself but must still draw a
  // picture.
  EXPECT_EQ(special->contact(), nullptr);
  EXPECT_NE(special->imgView()->svgData(), nullptr);
  EXPECT_TRUE(special->showCheckbox());
  click(special->invisibleOverlayButton());
  EXPECT_TRUE(budget->is_using_no_contact_objects());
  EXPECT_TRUE(cellAt<KvAnalyserObjectContactCell>(ctrl, 1)->isOn());

  // Search: the special section only while its title matches.
  ctrl.searchField()->setText(QStringLiteral("ber"));
  EXPECT_EQ(rows(), (QStringList{"T:" + text("_CONTACTS"), "Bert"}));
  ctrl.searchField()->setText(QStringLiteral("qqq"));
  EXPECT_TRUE(rows().isEmpty());
  ctrl.searchField()->clear();
  // The four leading rows plus Bert: clearing the field brings back the special section as well.
  EXPECT_EQ(rows().size(), 5);
  // With the filter off only the checkbox remains.
  click(ctrl.useContactsCheckbox());
  // Switching the filter off stores the flag, empties the rows and hides the bordered list.
  EXPECT_FALSE(budget->use_contacts());
  EXPECT_TRUE(ctrl.objectsArray().empty());
  EXPECT_TRUE(ctrl.borderView()->isHidden());
}

}  // namespace
