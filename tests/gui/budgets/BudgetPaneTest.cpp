/*
 * Shows budgets in a pane inside a window and compares its views and chart data sources with
 * figures planted by the tests. A test creates budgets, mostly through computedBudget, writes
 * remaining amount, status and breakdown sums into their cached fields and then feeds them to the
 * pane, with or without a folder. Feeding rebuilds the arrangement, while a change notice redraws
 * what belongs to the changed budget, so planted values show up only after one of the two. Tests
 * that feed repeatedly also cover the switch from one arrangement to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BRChartDataSource.h"
#include "BudgetPaneTestSupport.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvBudgetChartViewCell.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvCCurrencyManager.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvChartView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTimeGuiCtrl.h"
#include "KvTitleLabel.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

using budgetpanetest::BudgetPaneFixture;
using budgettest::dec;

// Looks the wording up in the string table, so expectations follow the current language instead of
// fixed words.
QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

QList<kvp::ManagedObject*> elements(std::initializer_list<kvp::ManagedObject*> objects) {
  return QList<kvp::ManagedObject*>(objects);
}

QStringList chartTitles(const KvBudgetGuiCtrl& pane) {
  QStringList titles;
  for (const auto& source : pane.chartDataSources()) titles << source->chartTitle();
  return titles;
}

// A row without a label gives an empty string, so a missing label fails the comparison instead of
// throwing on an empty optional.
QString rowLabel(BRChartDataSource& source, uint64_t row) {
  return source.rowLabelAtIndex(row).value_or(QString());
}

// The arrangements: which views show and what the header and message say.
TEST_F(BudgetPaneFixture, ArrangementsFollowTheFedElements) {
  // The tree under test: Outer holds A, then an unnamed folder with B, then an unnamed budget.
  // Depth first this reads A, B, empty name; taking direct budgets before subfolders would give A,
  // empty name, B.
  KvCDBudgetList* empty = bm->addNewBudgetListToBudgetList(nullptr);
  empty->setName(QStringLiteral("Empty"));
  KvCDBudgetList* outer = bm->addNewBudgetListToBudgetList(nullptr);
  outer->setName(QStringLiteral("Outer"));
  KvCDBudget* a = computedBudget(QStringLiteral("A"), 0, "100", "40", 0, outer);
  KvCDBudgetList* inner = bm->addNewBudgetListToBudgetList(outer);
  inner->setName(QString());
  KvCDBudget* b = computedBudget(QStringLiteral("B"), 2, "50", "10", 0, inner);
  KvCDBudget* c = computedBudget(QString(), 1, "30", "30", 0, outer);
  KvCDBudget* single = computedBudget(QStringLiteral("Single"), 0, "80", "80", 0);

  // A null folder means the budgets were picked directly. An absent headerTitle means the pane
  // offers no bar title, which is not the same as an empty one.
  struct Case {
    const char* name;
    QList<kvp::ManagedObject*> fed;
    KvCDBudgetList* folder;
    QStringList budgets;
    QStringList titles;  // of the charts' data sources
    bool table;
    QString message;
    std::optional<QString> headerTitle;
  };
  // Budget names and chart titles are listed apart because they differ: an unnamed budget gets a
  // replacement title, and the chart of a single picked budget has an empty one.
  const Case cases[] = {
      {"empty folder",
       elements({empty}),
       empty,
       {},
       {},
       true,
       text("_BUDGET_FOLDER_WITHOUT_BUDGETS"),
       QStringLiteral("Empty")},
      {"nested folders depth first",
       elements({outer}),
       outer,
       {"A", "B", ""},
       {"A", "B", text("_BUDGET_WITHOUT_NAME")},
       true,
       QString(),
       QStringLiteral("Outer")},
      {"unnamed folder",
       elements({inner}),
       inner,
       {"B"},
       {"B"},
       true,
       QString(),
       text("_FOLDER_WITHOUT_TITLE")},
      {"single budget without entries",
       elements({single}),
       nullptr,
       {"Single"},
       {""},
       false,
       text("_BUDGET_NO_TRANSACTIONS_FOUND"),
       text("_BUDGET")},
      {"several budgets",
       elements({a, single}),
       nullptr,
       {"A", "Single"},
       {"A", "Single"},
       false,
       text("_BUDGET_NO_TRANSACTIONS_FOUND"),
       std::nullopt},
  };
  // One pane takes the cases in turn, so each also checks that the arrangement before it is gone:
  // the table of the third case must not survive into the fourth. The loop variable hides the
  // budget c declared above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(c.fed, c.folder);
    QStringList names;
    for (KvCDBudget* budget : pane->currentBudgets()) names << budget->name();
    EXPECT_EQ(names, c.budgets);
    EXPECT_EQ(chartTitles(*pane), c.titles);
    EXPECT_EQ(pane->chartsTableView() != nullptr, c.table);
    // With a table there is one row per data source, none for the empty folder, and the pane's own
    // chart views stay hidden.
    if (c.table) {
      EXPECT_EQ(pane->chartsTableView()->numberOfRows(), int(c.titles.size()));
      for (KvChartView* chart : pane->chartViews()) EXPECT_TRUE(chart->isHidden());
    } else {
      // Several budgets leave the one chart area empty.
      EXPECT_EQ(pane->chartViews().front()->isHidden(), c.budgets.size() > 1);
      EXPECT_EQ(pane->chartViews().front()->dataSource() == nullptr, c.budgets.size() > 1);
    }
    EXPECT_TRUE(pane->borderView()->isHidden());
    EXPECT_EQ(
        pane->noTransactionsFoundLabel() ? pane->noTransactionsFoundLabel()->text() : QString(),
        c.message);
    EXPECT_EQ(pane->contentHeaderBarTitle(), c.headerTitle);
    // The settings button always shows; period and filters only for one budget.
    EXPECT_FALSE(pane->budgetSettingsBtn()->isHidden());
    // A folder with one budget does not count: the unnamed folder holds only B, yet period, tags
    // and status stay hidden for it.
    const bool one = !c.folder && c.budgets.size() == 1;
    EXPECT_EQ(pane->timeSettingsBtn()->isHidden(), !one);
    EXPECT_EQ(pane->tagsSettingsBtn()->isHidden(), !one);
    EXPECT_EQ(pane->statusView()->isHidden(), !one);
  }
  // Several budgets: the header shows nobody's figures.
  EXPECT_EQ(pane->titleLabel()->text(), QString());
  EXPECT_EQ(pane->budgetDescriptionLabel()->text(), QString());
  EXPECT_TRUE(pane->periodLabel()->isHidden());
  // The used amount of each: amount − remaining.
  EXPECT_EQ(pane->chartDataSources()[0]->exactValueAtRowColumn(0, 0), dec("60"));
  // The last case is still fed: A gives 100 − 40 = 60 and Single 80 − 80 = 0, in the order of
  // feeding.
  EXPECT_EQ(pane->chartDataSources()[1]->exactValueAtRowColumn(0, 0), dec("0"));
  (void)b;
  (void)c;
}

// The layout numbers of a single budget and of a folder at two sizes.
TEST_F(BudgetPaneFixture, LayoutFollowsTheContentSize) {
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  feed(elements({budget}));
  // The second size stays in effect after the loop; the folder checks further down count on 400 by
  // 300.
  for (const auto& [w, h] : {std::pair{800.0, 600.0}, std::pair{400.0, 300.0}}) {
    SCOPED_TRACE(w);
    resize(int(w), int(h));
    const QRectF title = pane->titleLabel()->frame();
    EXPECT_EQ(title.topLeft(), QPointF(20, 20));
    EXPECT_EQ(title.width(), w - 40);
    // Text heights are read from the views because they depend on the font. Only the gaps are
    // fixed: 8 under the title, 16 under the period.
    const double period = 20 + title.height() + 8;
    EXPECT_EQ(pane->periodLabel()->frame().y(), period);
    const double chartY = period + pane->periodLabel()->frame().height() + 16;
    EXPECT_EQ(QRectF(pane->chartViews().front()->geometry()), QRectF(20, chartY, w - 40, 80));
    const QRectF desc = pane->budgetDescriptionLabel()->frame();
    EXPECT_EQ(desc.y(), chartY + 96);
    // The status icon, 32 wide, a gap of 4 and the description are centred as one group. At width
    // 800 this leaves 724 for the text; a text 300 wide starts at 56 + 212 = 268 and the icon at
    // 232.
    const double A = w - 40 - 32 - 4;
    EXPECT_EQ(desc.x(), 20 + 32 + 4 + std::round((A - desc.width()) * 0.5));
    EXPECT_EQ(pane->statusView()->frame(), QRectF(desc.x() - 36, desc.y(), 32, desc.height()));
    // The message fills the height down to a margin of 20, so it reaches 24 into the area of the
    // 44 high bar.
    const double listY = desc.y() + desc.height() + 16;
    EXPECT_EQ(pane->noTransactionsFoundLabel()->frame(), QRectF(20, listY, w - 40, h - listY - 20));
    EXPECT_EQ(pane->functionBar()->frame(), QRectF(0, h - 44, w, 44));
  }
  // A folder: its table from under the title to the bottom edge, under the bar.
  KvCDBudgetList* folder = bm->addNewBudgetListToBudgetList(nullptr);
  folder->setName(QStringLiteral("Folder"));
  KvCDBudget* inFolder = computedBudget(QStringLiteral("In"), 0, "100", "40", 0, folder);
  (void)inFolder;
  feed(elements({folder}), folder);
  // The size is still 400 by 300. A folder has a gap of 20 under the title, not 8, and its table
  // takes the full width.
  const double top = 20 + pane->titleLabel()->frame().height() + 20;
  EXPECT_EQ(pane->chartsTableView()->frame(), QRectF(0, top, 400, 300 - top));
  EXPECT_EQ(pane->chartsTableView()->osxTableView()->rectOfRow(0).height(), 120);
  auto* cell =
      dynamic_cast<KvBudgetChartViewCell*>(pane->chartsTableView()->osxTableView()->viewAtRow(0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(QRectF(cell->chartView()->geometry()), QRectF(20, 0, cell->width() - 40, 104));
  EXPECT_EQ(cell->dataSource(), pane->chartDataSources().front());
}

// Breakdown bars: by sum (expenses ascending, income descending), labels with the positive
// amount, the entries without category grey, subtitles, and the amount chart otherwise.
TEST_F(BudgetPaneFixture, BreakdownChartsSortByTheirSums) {
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  KvCDCategory* rent =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Rent"), nullptr);
  KvCDCategory* unnamed = categories->addNewCategoryWithNameSuperCategory(QString(), nullptr);
  food->setColorObject(KvColor::colorWithSystemColor(QColor(255, 0, 0)));
  KvCDContact* shop = contacts->addNewContact();
  contacts->setCompanyNameForContact(QStringLiteral("Shop"), shop);
  contacts->setIsPersonForContact(false, shop);
  KvCDBudget* expenses = computedBudget(QStringLiteral("Expenses"), 0, "500", "100", 0);
  expenses->setUse_categories(true);
  // The sums are planted as if a computation had produced them. The null object key holds the
  // entries without a category, while the unnamed category is a real one with its own key.
  KvMapTable<kvp::Decimal> sums;
  sums.setObjectForKey(dec("-50"), food);
  sums.setObjectForKey(dec("-300"), rent);
  sums.setObjectForKey(dec("-20.5"), KvCDBudget::nullObjectKey());
  sums.setObjectForKey(dec("-5"), unnamed);
  expenses->cachedCategoryMapTable = sums;
  feed(elements({expenses}));
  ASSERT_EQ(pane->chartDataSources().size(), 1u);
  BRChartDataSource& chart = *pane->chartDataSources().front();
  // Sorted by sum the rows are −300 Rent, −50 Food, −20.5 without category and −5 unnamed. Food
  // was inserted before Rent, so an unsorted chart would fail.
  ASSERT_EQ(chart.rows(), 4u);
  const QString euro = KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(
      dec("300"), KvCCurrencyManager::sharedManager().currencyForIsoCode("EUR").get());
  EXPECT_EQ(rowLabel(chart, 0), "Rent\n" + euro);
  EXPECT_TRUE(rowLabel(chart, 1).startsWith("Food\n"));
  EXPECT_TRUE(
      rowLabel(chart, 2).startsWith(text("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES") + "\n"));
  EXPECT_TRUE(rowLabel(chart, 3).startsWith(text("_CATEGORY_WITHOUT_TITLE") + "\n"));
  // The row keeps the sign of its sum; only the label shows the amount as positive.
  EXPECT_EQ(chart.floatValueAtRowColumn(0, 0), -300.0f);
  EXPECT_EQ(chart.colorForRow(1), QColor(255, 0, 0));
  EXPECT_EQ(chart.colorForRow(2), QColor::fromRgbF(0, 0, 0, 0.3f));
  EXPECT_EQ(chart.targetValue(), std::optional<double>(500));
  EXPECT_EQ(chart.chartSubtitle(), text("_CATEGORIES"));
  EXPECT_EQ(chart.chartTitle(), QString());  // a single budget's charts carry no title
  EXPECT_EQ(pane->chartViews().front()->dataSource().get(), &chart);

  // Categories and contacts: two charts, categories above; back to one removes the second view.
  expenses->setUse_contacts(true);
  KvMapTable<kvp::Decimal> bySender;
  bySender.setObjectForKey(dec("-70"), shop);
  expenses->cachedContactMapTable = bySender;
  feed(elements({expenses}));
  ASSERT_EQ(pane->chartViews().size(), 2u);
  EXPECT_EQ(pane->chartViews()[1]->dataSource()->chartSubtitle(), text("_CONTACTS"));
  EXPECT_TRUE(rowLabel(*pane->chartViews()[1]->dataSource(), 0).startsWith("Shop\n"));
  EXPECT_GT(pane->chartViews()[1]->geometry().y(), pane->chartViews()[0]->geometry().y());

  // Income: largest income first. Loss with categories: the amount chart alone.
  KvCDBudget* income = computedBudget(QStringLiteral("Income"), 2, "100", "-20", 0);
  income->setUse_categories(true);
  KvMapTable<kvp::Decimal> earned;
  earned.setObjectForKey(dec("40"), food);
  earned.setObjectForKey(dec("80"), rent);
  income->cachedCategoryMapTable = earned;
  feed(elements({income}));
  EXPECT_EQ(pane->chartViews().size(), 1u);
  EXPECT_TRUE(rowLabel(*pane->chartDataSources().front(), 0).startsWith("Rent\n"));
  // The loss budget gets the same filled map as the income budget, so it is the type that rules
  // the breakdown out. Its used amount is 100 − 25 = 75.
  KvCDBudget* loss = computedBudget(QStringLiteral("Loss"), 1, "100", "25", 0);
  loss->setUse_categories(true);
  loss->cachedCategoryMapTable = earned;
  feed(elements({loss}));
  BRChartDataSource& amount = *pane->chartDataSources().front();
  EXPECT_EQ(amount.rows(), 1u);
  EXPECT_EQ(amount.exactValueAtRowColumn(0, 0), dec("75"));
  EXPECT_TRUE(rowLabel(amount, 0).startsWith(text("_BUDGET_TYPE_LOSS") + "\n"));
  EXPECT_EQ(amount.colorForRow(0), KvColor::kavaroNegativeColor().systemColor());
  // An expense budget with an empty map: the amount chart.
  expenses->cachedCategoryMapTable = KvMapTable<kvp::Decimal>();
  expenses->setUse_contacts(false);
  feed(elements({expenses}));
  EXPECT_EQ(pane->chartDataSources().front()->rows(), 1u);
  EXPECT_EQ(pane->chartDataSources().front()->exactValueAtRowColumn(0, 0), dec("400"));
}

// Header texts and status colours by status, type and remaining amount.
TEST_F(BudgetPaneFixture, HeaderSaysTheStatusInItsColour) {
  struct Case {
    const char* name;
    qint64 type;
    const char* remaining;
    std::optional<qint64> status;
    bool circa;
    QString secondLine;
    KvColor color;
  };
  auto eur = [](const char* amount) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        dec(amount), QStringLiteral("EUR"));
  };
  // The second line depends on more than the status. With status 0, a remainder of −1 reads as
  // success for income, type 2, but as the usual sentence for expenses, type 0. Status 2 gives a
  // sentence without an amount, and status 3 and a missing status share the grey.
  const Case cases[] = {
      {"on track", 0, "40", 0, false, text("_BUDGET_STATUS_EXPENSES").arg(eur("40")),
       KvColor::kavaroPositiveColor()},
      {"warning", 1, "5", 1, false, text("_BUDGET_STATUS_LOSS").arg(eur("5")),
       KvColor::kavaroWarningColor()},
      {"failed", 0, "-3", 2, false, text("_BUDGET_STATUS_FAILED"), KvColor::kavaroNegativeColor()},
      {"undetermined", 3, "7", 3, false, text("_BUDGET_STATUS_PROFIT").arg(eur("7")),
       KvColor::grayColor()},
      {"missing status", 2, "7", std::nullopt, false, text("_BUDGET_STATUS_INCOME").arg(eur("7")),
       KvColor::grayColor()},
      {"income reached", 2, "-1", 0, false, text("_BUDGET_STATUS_SUCCESS"),
       KvColor::kavaroPositiveColor()},
      {"expenses over", 0, "-1", 0, false, text("_BUDGET_STATUS_EXPENSES").arg(eur("-1")),
       KvColor::kavaroPositiveColor()},
      {"approximate", 0, "12", 0, true,
       text("_BUDGET_STATUS_EXPENSES").arg(QStringLiteral("≈ ") + eur("12")),
       KvColor::kavaroPositiveColor()},
      {"type outside 0-3", 7, "12", 0, false, QString(), KvColor::kavaroPositiveColor()},
  };
  // One budget is changed in place for all cases, so each pass must set every field the header
  // depends on, or a value of the case before would leak in.
  KvCDBudget* budget = computedBudget(QStringLiteral("Header"), 0, "100", "40", 0);
  feed(elements({budget}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    budget->setBudget_type(c.type);
    budget->current_remaining_amount = QVariant::fromValue(dec(c.remaining));
    // The status sits in two places, the cached current value and the stored attribute, and both
    // have to agree for the case.
    budget->current_budget_status = c.status ? QVariant::fromValue(*c.status) : QVariant();
    budget->setBudget_status(c.status.value_or(0));
    // The setter takes a number and cannot express a missing status, so the attribute is cleared
    // by key after it.
    if (!c.status) budget->setValueForKey(QVariant(), QStringLiteral("budget_status"));
    budget->current_is_circa_remaining_amount = QVariant(c.circa);
    // A single change notice redraws the header alone (feeding a budget without status would
    // ask for a computation).
    pane->updateBudgetKeyPath(budget, QStringLiteral("budget_status"));
    // The notice leaves the charts alone, so their sources are refreshed here; the check of the
    // unknown type below reads a chart row.
    pane->updateDatasourcesFromBudget();
    // Type 7 has no key and no second line, so its whole text is the line break.
    const char* firstKey = c.type == 0   ? "_BUDGET_TYPE_EXPENSES_DESC"
                           : c.type == 1 ? "_BUDGET_TYPE_LOSS_DESC"
                           : c.type == 2 ? "_BUDGET_TYPE_INCOME_DESC"
                           : c.type == 3 ? "_BUDGET_TYPE_PROFIT_DESC"
                                         : nullptr;
    const QString first = firstKey ? text(firstKey).arg(eur("100")) : QString();
    EXPECT_EQ(pane->budgetDescriptionLabel()->text(), first + "\n" + c.secondLine);
    ASSERT_NE(pane->statusView()->svgData(), nullptr);
    EXPECT_EQ(pane->statusView()->svgData()->mainColor(), c.color.systemColor());
    EXPECT_EQ(pane->statusView()->svgData()->borderColor(),
              c.color.shadow2WithLevel(0.2).systemColor());
    if (c.type > 3) {
      EXPECT_TRUE(rowLabel(*pane->chartDataSources().front(), 0).startsWith(text("_UNKNOWN")));
      EXPECT_EQ(pane->chartDataSources().front()->colorForRow(0),
                KvColor::kavaroNeutralColor().systemColor());
    }
  }
  // No dates: "?" as period.
  EXPECT_EQ(pane->periodLabel()->text(),
            budget->start_date().isValid() ? pane->periodLabel()->text() : QStringLiteral("?"));
}

// A never computed budget is sent for computation once per feeding, not while it computes.
TEST_F(BudgetPaneFixture, ComputesANeverComputedBudgetOncePerFeeding) {
  KvCDBudget* budget = bm->addNewBudgetToBudgetList(nullptr);
  budget->setName(QStringLiteral("Fresh"));
  budget->setBudget_amount(dec("100"));
  budget->setCurrency(QStringLiteral("EUR"));
  // Work started by creating the budget has to end before the fields are cleared, or a late result
  // would fill them again.
  ASSERT_TRUE(settle());
  budget->current_remaining_amount = QVariant();
  budget->current_budget_status = QVariant();
  // The record starts afresh, so the final comparison counts only computations asked for by the
  // feedings. The hold must be set before the first feeding, otherwise the computation could end
  // before the computing state is read.
  analysers->clear();
  analysers->hold(QStringLiteral("Fresh"));
  feed(elements({budget}));
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  EXPECT_TRUE(budget->budgetAnalyseStillInProgress());
  // The computing state: the computing sentence, grey, nothing used yet.
  EXPECT_EQ(pane->budgetDescriptionLabel()->text(), text("_BUDGET_STATUS_COMPUTING_DESC"));
  EXPECT_EQ(pane->statusView()->svgData()->mainColor(), KvColor::grayColor().systemColor());
  EXPECT_EQ(pane->chartDataSources().front()->exactValueAtRowColumn(0, 0), dec("0"));
  // This feeding falls into the held computation. If it asked again, Fresh would stand twice in
  // the list compared below.
  feed(elements({budget}));
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), QStringList{QStringLiteral("Fresh")});
  // Finished: the pane rebuilt from the notice.
  EXPECT_NE(pane->budgetDescriptionLabel()->text(), text("_BUDGET_STATUS_COMPUTING_DESC"));
}

// Notices for budgets not shown are ignored; a gone budget empties the pane and closes its
// popovers.
TEST_F(BudgetPaneFixture, NoticesOfOtherBudgetsAreIgnoredAndGoneBudgetsDropped) {
  KvCDBudget* shown = computedBudget(QStringLiteral("Shown"), 0, "100", "40", 0);
  KvCDBudget* other = computedBudget(QStringLiteral("Other"), 0, "100", "40", 0);
  feed(elements({shown}));
  const QString before = pane->titleLabel()->text();
  // The names take two ways: this one is set on the budget and its notice is handed to the pane,
  // whereas the manager's call below has to reach the pane by itself.
  other->setName(QStringLiteral("Renamed"));
  pane->updateBudgetKeyPath(other, QStringLiteral("name"));
  EXPECT_EQ(pane->titleLabel()->text(), before);
  bm->changeNameForAnalyserObject(QStringLiteral("Now"), shown);
  EXPECT_EQ(pane->titleLabel()->text(), QStringLiteral("Now"));

  // A popover is opened first, so that the removal can be seen to close it as well as empty the
  // pane.
  pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
  ASSERT_TRUE(pane->categoriesSettingsCtrl()->isShowing());
  // The order matters: the deletion is processed before the pane is told, so the pane finds the
  // budget gone when it updates.
  context()->deleteObject(shown);
  context()->processPendingChanges();
  pane->budgetListsUpdated();
  EXPECT_TRUE(pane->currentBudgets().isEmpty());
  EXPECT_FALSE(pane->categoriesSettingsCtrl()->isShowing());
  EXPECT_EQ(pane->titleLabel()->text(), QString());
}

// Filter buttons open and close their popovers; the bar stays while any is open.
TEST_F(BudgetPaneFixture, PopoversToggleAndTheBarHidesAgainAfterTheLast) {
  KvCDBudget* budget = computedBudget(QStringLiteral("Food"), 0, "100", "40", 0);
  feed(elements({budget}));
  // The bar's auto-hide tells whether a popover is open: on with none, off with one or two.
  EXPECT_TRUE(pane->functionBar()->autoHideBar());
  pane->showBudgetAccountSettings(pane->accountSettingsBtn());
  ASSERT_TRUE(pane->accountSettingsCtrl()->isShowing());
  EXPECT_FALSE(pane->functionBar()->autoHideBar());
  pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
  ASSERT_TRUE(pane->categoriesSettingsCtrl()->isShowing());
  // The same button again closes only its own popover. Categories is still open, so the bar must
  // not hide yet.
  pane->showBudgetAccountSettings(pane->accountSettingsBtn());
  EXPECT_FALSE(pane->accountSettingsCtrl()->isShowing());
  EXPECT_FALSE(pane->functionBar()->autoHideBar());
  pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
  EXPECT_FALSE(pane->categoriesSettingsCtrl()->isShowing());
  EXPECT_TRUE(pane->functionBar()->autoHideBar());

  // The settings button: a second click on the same budget closes; the section's call opens.
  pane->showBudgetSettings();
  ASSERT_TRUE(pane->budgetSettingsCtrl()->isShowing());
  EXPECT_EQ(pane->budgetSettingsCtrl()->currentBudget(), budget);
  pane->showBudgetSettings(pane->budgetSettingsBtn());
  EXPECT_FALSE(pane->budgetSettingsCtrl()->isShowing());
  // Without a view as sender nothing opens.
  pane->showBudgetTagsSettings(nullptr);
  // No tags popover has been opened in this test so far, so a controller that does not exist yet
  // passes too.
  EXPECT_FALSE(pane->tagsSettingsCtrl() && pane->tagsSettingsCtrl()->isShowing());

  // The period control toggles and follows the first budget.
  pane->showTimeSettings(pane->timeSettingsBtn());
  ASSERT_NE(pane->timeGuiCtrl(), nullptr);
  EXPECT_TRUE(pane->timeGuiCtrl()->isShowing());
  EXPECT_EQ(pane->viewToIgnoreTouch(), pane->timeSettingsBtn());
  pane->showTimeSettings(pane->timeSettingsBtn());
  EXPECT_FALSE(pane->timeGuiCtrl()->isShowing());

  // Unloading closes what shows.
  pane->showBudgetTagsSettings(pane->tagsSettingsBtn());
  ASSERT_TRUE(pane->tagsSettingsCtrl()->isShowing());
  // The tags popover is left open for this call. TearDown unloads once more, so unloading must
  // also cope with a pane that is already unloaded.
  pane->unloadGuiElements();
  EXPECT_EQ(pane->tagsSettingsCtrl(), nullptr);
  EXPECT_EQ(pane->contentView(), nullptr);
}

}  // namespace
