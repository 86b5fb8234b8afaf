/*
 * Builds small sets of accounts and entries, asks the manager for an analyser and reads the chart
 * matrix it fills, cell by cell. Entries and settings go in first, the request comes next, and
 * chartDataSource then answers with rows (categories or accounts) and columns (periods). Charts by
 * day or month carry an extra column before and after the range, so the first real period is
 * column 1. A filled matrix is kept, so a test that changes settings, entries or rates requests a
 * new analyser to see the effect.
 */
#include "AnalysesTestSupport.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserPeriods.h"
#include "KvCDReport.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCProfitLossAnalyser.h"

#include "KvCDateFormatter.h"
#include "Localization.h"

#include <cmath>

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

namespace analysestest {
namespace {

// Start of a day in UTC. With last() it gives inclusive bounds: 1 to 3 January runs from 00:00:00
// on the 1st to 23:59:59 on the 3rd and counts as three days.
QDateTime first(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }
QDateTime last(int y, int m, int d) {
  return QDateTime(QDate(y, m, d), QTime(23, 59, 59), Qt::UTC);
}

// Reads across one row with the extra start and end columns included, so a chart of three months
// gives five values. The chart bounds the columns; the caller has to pass a row that exists.
QList<float> row(KvCChartDataMatrixInterface* chart, qint64 r) {
  QList<float> values;
  for (qint64 column = 0; column < chart->columns(); ++column)
    values << chart->floatValueAtRowColumn(r, column);
  return values;
}

// A range grows to whole periods before its columns are counted. With weeks starting on Monday, 4
// to 17 March grows to 2 to 22 March: 21 days, so 3 columns. 1 to 7 March is exactly one week when
// weeks start on Sunday, but touches two when they start on Monday, because 1 March is a Sunday.
TEST_F(AnalysesFixture, ColumnsPerGroupingPeriodAndFirstWeekday) {
  // 2026-03-04 is a Wednesday.
  const struct {
    // Period length, as the cases show: 0 days, 1 weeks, 2 months, 3 quarters, 4 years, and 5 the
    // whole range as one column, which leaves the dates as they are.
    quint64 mode;
    // 1 starts the week on Sunday, 2 on Monday. It makes the difference between the week cases
    // that share the same dates.
    int firstWeekday;
    QDateTime start;
    QDateTime end;
    // Periods inside the widened range, without the outer columns of a chart: March to May is 3
    // here but 5 columns in the monthly chart below.
    qint64 columns;
    QDateTime widenedStart;
    QDateTime widenedEnd;
  } cases[] = {
      {0, 2, first(2026, 1, 1), last(2026, 1, 3), 3, first(2026, 1, 1), last(2026, 1, 3)},
      {1, 2, first(2026, 3, 4), last(2026, 3, 17), 3, first(2026, 3, 2), last(2026, 3, 22)},
      {1, 1, first(2026, 3, 4), last(2026, 3, 17), 3, first(2026, 3, 1), last(2026, 3, 21)},
      {1, 1, first(2026, 3, 1), last(2026, 3, 7), 1, first(2026, 3, 1), last(2026, 3, 7)},
      {1, 2, first(2026, 3, 1), last(2026, 3, 7), 2, first(2026, 2, 23), last(2026, 3, 8)},
      {2, 2, first(2026, 3, 15), last(2026, 5, 10), 3, first(2026, 3, 1), last(2026, 5, 31)},
      {3, 2, first(2026, 2, 15), last(2026, 8, 10), 3, first(2026, 1, 1), last(2026, 9, 30)},
      {4, 2, first(2025, 6, 1), last(2026, 2, 1), 2, first(2025, 1, 1), last(2026, 12, 31)},
      {5, 2, first(2025, 6, 1), last(2026, 2, 1), 1, first(2025, 6, 1), last(2026, 2, 1)},
  };
  // Inside this loop row is a case of the table and hides the helper function of that name.
  for (const auto& row : cases) {
    // widen takes no weekday argument and depends on this stored default, so the value has to be
    // written before the call; otherwise a case would run with the week of the case before it.
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(row.firstWeekday,
                                                               QStringLiteral("first_weekday"));
    // widen moves both dates in place and the table is const, so it works on copies.
    QDateTime start = row.start, end = row.end;
    KvCAnalyserPeriods::widen(row.mode, &start, &end);
    EXPECT_EQ(start, row.widenedStart) << row.mode;
    EXPECT_EQ(end, row.widenedEnd) << row.mode;
    // Counts on the dates that widen has just moved, not on the ones the case started with.
    EXPECT_EQ(KvCAnalyserPeriods::columnCount(row.mode, start, end), row.columns)
        << row.mode << " " << row.firstWeekday;
  }
}

// Covers the layout of a category chart by month: March, April and May as periods, with February
// and June in the outer columns. The row for entries without a category comes first, then the
// categories by name, with Äpfel ahead of Food, where plain character codes would put it last.
TEST_F(AnalysesFixture, MonthlyChartHasThePeriodsAroundTheRangeAndKeyOrder) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* court = category(QStringLiteral("food court"));
  KvCDCategory* apples = category(QString::fromUtf8("Äpfel"));
  tm->changeCategoryToForTransaction(food, entry(a, day(2026, 2, 20), "-5"));  // before: February
  tm->changeCategoryToForTransaction(food, entry(a, day(2026, 3, 2), "-10"));  // widened start
  tm->changeCategoryToForTransaction(food, entry(a, day(2026, 3, 30), "-15"));
  tm->changeCategoryToForTransaction(court, entry(a, day(2026, 4, 10), "-20"));
  tm->changeCategoryToForTransaction(apples, entry(a, day(2026, 5, 31), "-30"));  // widened end
  entry(a, day(2026, 5, 2), "-7");                                                // no category
  tm->changeCategoryToForTransaction(apples, entry(a, day(2026, 6, 3), "-40"));   // after: June
  // Both dates lie inside a month, so the entries of 2 March and 31 May land in period columns
  // only if the range is widened to whole months first.
  KvCDChart* c = chart(day(2026, 3, 15), day(2026, 5, 10));
  const auto analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  KvCPlainChartDataMatrix* chart = plain(analyser->chartDataSource());
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->columns(), 5);
  EXPECT_TRUE(chart->firstColumnIsStartValue());
  EXPECT_TRUE(chart->lastColumnIsEndValue());
  EXPECT_TRUE(chart->useAutoMinMaxValues());
  ASSERT_EQ(chart->rows(), 4);
  EXPECT_EQ(chart->rowLabel(0), kvp::tr("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES"));
  EXPECT_EQ(chart->rowLabel(1), QString::fromUtf8("Äpfel"));
  EXPECT_EQ(chart->rowLabel(2), QStringLiteral("Food"));
  EXPECT_EQ(chart->rowLabel(3), QStringLiteral("food court"));
  EXPECT_EQ(chart->rowColor(0), std::optional<KvColor>(KvColor::grayColor()));
  EXPECT_EQ(row(chart, 0), (QList<float>{0, 0, 0, 7, 0}));
  // The 30 of 31 May, the last day of the widened range, still belongs to May; the 40 of 3 June
  // goes to the end column.
  EXPECT_EQ(row(chart, 1), (QList<float>{0, 0, 0, 30, 40}));
  // Expenses are drawn as positive numbers. Food has 5 from 20 February in the start column and 10
  // + 15 = 25 in March.
  EXPECT_EQ(row(chart, 2), (QList<float>{5, 25, 0, 0, 0}));
  EXPECT_EQ(row(chart, 3), (QList<float>{0, 0, 20, 0, 0}));
  // The outer columns are not periods of the range, so they carry no label.
  EXPECT_EQ(chart->columnLabel(0), QString());
  EXPECT_EQ(chart->columnLabel(1), KvHelper::helper()->periodDescriptionForDate1Date2(
                                       first(2026, 3, 1), day(2026, 3, 31)));
  EXPECT_EQ(chart->columnLabel(4), QString());
  // The subtitle describes the dates chosen in the settings, 15 March to 10 May, although the
  // columns cover whole months.
  EXPECT_EQ(chart->chartSubtitle(),
            KvHelper::helper()->periodDescriptionForDate1Date2(c->start_date(), c->end_date()));
  EXPECT_EQ(chart->chartTitle(), QStringLiteral("Chart"));
  // The chart is filled once: a later request answers the same object.
  EXPECT_EQ(analyser->chartDataSource(), chart);
}

// Puts the same three days through the finest and the coarsest grouping. By day there are 1 + 3 +
// 1 columns, and the entries of 31 December and 4 January land in the outer ones. As one whole
// range there is a single column without outer ones, so both of those entries drop out and 2
// remains.
TEST_F(AnalysesFixture, DayAndWholeRangeColumns) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  entry(a, day(2025, 12, 31), "-1");
  entry(a, day(2026, 1, 2), "-2");
  entry(a, day(2026, 1, 4), "-4");
  KvCDChart* byDay = chart(day(2026, 1, 1), day(2026, 1, 3), 0, 0);
  // The returned shared pointer ends with this statement. The matrix can still be read afterwards
  // because the manager keeps the analyser registered until its user object is removed.
  KvCChartDataMatrixInterface* days =
      manager->addExpensesAnalyserForAnalyserObject(byDay, &user)->chartDataSource();
  EXPECT_EQ(row(days, 0), (QList<float>{1, 0, 2, 0, 4}));
  EXPECT_EQ(plain(days)->columnLabel(1),
            KvCDateFormatter::standardDateFormatter()->stringFromDate(day(2026, 1, 1)));
  KvCDChart* whole = chart(day(2026, 1, 1), day(2026, 1, 3), 5, 0);
  KvCPlainChartDataMatrix* one =
      plain(manager->addExpensesAnalyserForAnalyserObject(whole, &user)->chartDataSource());
  EXPECT_EQ(one->columns(), 1);
  EXPECT_FALSE(one->firstColumnIsStartValue());
  EXPECT_EQ(row(one, 0), QList<float>{2});
  EXPECT_EQ(one->columnLabel(0), QString());
}

// Sends three entries through the analyser kinds: X has -30, Y has -20 and 60. The expenses chart
// draws spending as positive numbers and the income chart draws what came in. Profit and loss nets
// each category first, then shows gains (type 4), losses (type 5) or both (type 6).
TEST_F(AnalysesFixture, WritingPerKind) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDCategory* x = category(QStringLiteral("X"));
  KvCDCategory* y = category(QStringLiteral("Y"));
  tm->changeCategoryToForTransaction(x, entry(a, day(2026, 3, 5), "-30"));
  tm->changeCategoryToForTransaction(y, entry(a, day(2026, 3, 6), "-20"));
  tm->changeCategoryToForTransaction(y, entry(a, day(2026, 3, 7), "60"));  // Y: +40 in P&L
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  const struct {
    const char* kind;
    qint64 type;
    // Merging adds up the rows after the sign has been picked. For type 5 that is -30 + 0 = -30,
    // not the net 10 of both categories.
    bool merge;
    // Income expects a single row because X has no income. Types 4 and 5 keep the row of a
    // category whose sign they leave out and write 0 into it.
    QList<QList<float>> rows;  // the March column of each row
    QString mergedLabel;
  } cases[] = {
      {"expenses", 2, false, {{30}, {20}}, {}}, {"expenses", 2, true, {{50}}, "X, Y"},
      {"income", 1, false, {{60}}, {}},         {"pl", 4, false, {{0}, {40}}, {}},
      {"pl", 5, false, {{-30}, {0}}, {}},       {"pl", 5, true, {{-30}}, "X, Y"},
      {"pl", 6, false, {{-30}, {40}}, {}},
  };
  for (const auto& testCase : cases) {
    // The passes share one settings object, so both values are written before the request and a
    // new analyser picks them up.
    c->setChart_data_source_type(testCase.type);
    c->setChart_merge_values(testCase.merge);
    // The income and the profit-and-loss analyser both convert to this type, so one variable
    // serves the three kinds.
    std::shared_ptr<KvCExpensesAnalyser> analyser;
    if (QByteArray(testCase.kind) == "expenses")
      analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    if (QByteArray(testCase.kind) == "income")
      analyser = manager->addIncomeAnalyserForAnalyserObject(c, &user);
    if (QByteArray(testCase.kind) == "pl")
      analyser = manager->addProfitLossAnalyserForAnalyserObject(c, &user);
    KvCPlainChartDataMatrix* chart = plain(analyser->chartDataSource());
    // Stops on a wrong row count, so that the loop below does not ask the matrix for rows it
    // lacks.
    ASSERT_EQ(chart->rows(), testCase.rows.size()) << testCase.kind << testCase.type;
    // Column 1 is March; column 0 holds the time before the range.
    for (qsizetype r = 0; r < testCase.rows.size(); ++r)
      EXPECT_EQ(chart->floatValueAtRowColumn(r, 1), testCase.rows[r][0])
          << testCase.kind << testCase.type << " row " << r;
    if (testCase.merge) {
      EXPECT_EQ(chart->rowLabel(0), testCase.mergedLabel);
      EXPECT_EQ(chart->rowColor(0), std::optional<KvColor>(KvColor::redColor()));
    }
  }
}

// Here a category takes two neighbouring rows, expenses first and income second: X has rows 0 and
// 1, Y rows 2 and 3. Expenses keep their minus sign, unlike in the plain expenses chart, and a
// category with money on one side alone still gets both rows.
TEST_F(AnalysesFixture, IncomeAndExpensesSideBySide) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDCategory* x = category(QStringLiteral("X"));
  x->setColorObject(KvColor::blueColor());
  KvCDCategory* y = category(QStringLiteral("Y"));
  tm->changeCategoryToForTransaction(x, entry(a, day(2026, 3, 5), "-80"));
  tm->changeCategoryToForTransaction(x, entry(a, day(2026, 3, 6), "100"));
  tm->changeCategoryToForTransaction(y, entry(a, day(2026, 3, 7), "5"));
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  c->setChart_type(0);
  const auto analyser = manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user);
  EXPECT_EQ(analyser->countOfRelevantDataObjects(), 3);
  EXPECT_EQ(analyser->relevantDataObjects().size(), 3);
  EXPECT_EQ(amounts(analyser->relevantDataObjects()).first(), QStringLiteral("-80"));
  KvCPlainChartDataMatrix* chart = plain(analyser->chartDataSource());
  ASSERT_EQ(chart->rows(), 4);
  EXPECT_EQ(chart->floatValueAtRowColumn(0, 1), -80.0f);
  EXPECT_EQ(chart->floatValueAtRowColumn(1, 1), 100.0f);
  EXPECT_EQ(chart->floatValueAtRowColumn(2, 1), 0.0f);  // Y has only income
  EXPECT_EQ(chart->floatValueAtRowColumn(3, 1), 5.0f);
  EXPECT_EQ(chart->rowLabel(0), QStringLiteral("X [%1]").arg(kvp::tr("_EXPENSES")));
  EXPECT_EQ(chart->rowColor(1), std::optional<KvColor>(KvColor::blueColor()));
  // The two rows of a category share its colour. Income takes it unchanged and expenses take a
  // shaded form of it, so the pair stays together but can be told apart.
  EXPECT_EQ(chart->rowColor(0), std::optional<KvColor>(KvColor::blueColor().shadow2WithLevel(0.2)));
  // Merging sums over the categories but keeps the two signs apart: -80 + 0 = -80 and 100 + 5 =
  // 105, not one net figure of 25.
  c->setChart_merge_values(true);
  KvCPlainChartDataMatrix* merged =
      plain(manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user)->chartDataSource());
  ASSERT_EQ(merged->rows(), 2);
  EXPECT_EQ(merged->floatValueAtRowColumn(0, 1), -80.0f);
  EXPECT_EQ(merged->floatValueAtRowColumn(1, 1), 105.0f);
  // The label lists the categories of the chart, so Y is named among the expenses although it has
  // none.
  EXPECT_EQ(merged->rowLabel(0), kvp::tr("_EXPENSES") + ": X, Y");
}

// Follows balances day by day. Column 0 holds the balance before the range, so column d is day d
// of January, and 31 days plus the two outer columns make 33. Later parts add an entry after the
// range, an account without entries and a merged chart.
TEST_F(AnalysesFixture, BalanceChartReadsTheDayBalances) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"), "100");
  entry(a, day(2026, 1, 3), "20");
  entry(a, day(2026, 1, 10), "-30");
  // The flag after the currency asks for one merged row; with false the accounts get rows of their
  // own.
  const auto analyser = manager->addAccountBalanceAnalyserForAccounts(
      {a}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), false, &user);
  ASSERT_TRUE(analyser);
  KvCChartDataMatrixInterface* chart = analyser->chartDataSource();
  ASSERT_EQ(chart->columns(), 33);
  QList<float> expected{100};
  // An entry counts from its own day on: 100 up to 2 January, 100 + 20 = 120 from the 3rd to the
  // 9th and 120 - 30 = 90 from the 10th.
  for (int d = 1; d <= 31; ++d) expected << (d < 3 ? 100 : d < 10 ? 120 : 90);
  expected << 90;
  EXPECT_EQ(row(chart, 0), expected);
  // Dated one day after the range, so it shows up in the end column, number 32: 90 + 5 = 95. The
  // matrix read above is already filled, hence the second request.
  entry(a, day(2026, 2, 1), "5");
  const auto later = manager->addAccountBalanceAnalyserForAccounts(
      {a}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), false, &user);
  EXPECT_EQ(later->chartDataSource()->floatValueAtRowColumn(0, 32), 95.0f);
  // An account without day balances: its start amount at both ends.
  KvCDAccount* quiet = newAccount(QStringLiteral("Quiet"), QStringLiteral("USD"), "500");
  // The same account is passed twice and comes back once. Kept twice, it would count double in a
  // merged sum.
  const auto balances = manager->addAccountBalanceAnalyserForAccounts(
      {quiet, quiet}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), false, &user);
  ASSERT_EQ(balances->structuredRelevantObjects().size(), 1);
  // Start and end balance stay in the account's own currency, 500 USD. Conversion concerns the
  // chart cells, where 500 * 0.9 = 450.
  EXPECT_EQ(balances->structuredRelevantObjects()[0].startBalance,
            std::optional<kvp::Decimal>(dec("500")));
  EXPECT_EQ(balances->structuredRelevantObjects()[0].endBalance,
            std::optional<kvp::Decimal>(dec("500")));
  // USD→EUR 0.9.
  EXPECT_FLOAT_EQ(balances->chartDataSource()->floatValueAtRowColumn(0, 5), 450.0f);
  // Merged: one red row of the column-wise sums.
  const auto merged = manager->addAccountBalanceAnalyserForAccounts(
      {a, quiet}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), true, &user);
  KvCPlainChartDataMatrix* sum = plain(merged->chartDataSource());
  ASSERT_EQ(sum->rows(), 1);
  // Column 1 is 1 January, before the first entry of A: 100 EUR plus 500 USD at 0.9, which is 450,
  // gives 550.
  EXPECT_FLOAT_EQ(sum->floatValueAtRowColumn(0, 1), 550.0f);
  EXPECT_EQ(sum->rowLabel(0), kvp::tr("_CHART_SUM_OF_ACCOUNTS") + " A, Quiet");
}

// A balance that cannot be converted into the chart's currency is never drawn on that axis as it
// is: the sum leaves it out, its own row stays empty, and the chart names the missing rate.
TEST_F(AnalysesFixture, ABalanceWithoutARateIsLeftOutAndTheChartSaysSo) {
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"), "100");
  KvCDAccount* pounds = newAccount(QStringLiteral("Pounds"), QStringLiteral("GBP"), "70");
  // The finished sentence with the currency filled in. It stands at the end of the subtitle, so
  // the checks below look for it there.
  const QString mark = kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(QStringLiteral("GBP"));
  const auto merged = manager->addAccountBalanceAnalyserForAccounts(
      {a, pounds}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), true, &user);
  KvCPlainChartDataMatrix* sum = plain(merged->chartDataSource());
  ASSERT_EQ(sum->rows(), 1);
  // 100 is the EUR account alone; adding the 70 pounds as they are would give 170. The end column,
  // number 32, follows the same rule.
  EXPECT_FLOAT_EQ(sum->floatValueAtRowColumn(0, 1), 100.0f);
  EXPECT_FLOAT_EQ(sum->floatValueAtRowColumn(0, 32), 100.0f);
  EXPECT_TRUE(sum->chartSubtitle().endsWith(mark)) << sum->chartSubtitle().toStdString();
  EXPECT_FALSE(sum->columnLabel(1).isEmpty());
  // A merged cell has a value as soon as one of its accounts can be converted. The cell is missing
  // only when none can, as in the pounds-only chart below.
  EXPECT_FALSE(sum->isValueMissingAtRowColumn(0, 1));
  // The sum names only what it holds, whichever account comes first; a sum of nothing but
  // balances without a rate has no value at all.
  const auto poundsFirst = manager->addAccountBalanceAnalyserForAccounts(
      {pounds, a}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), true, &user);
  EXPECT_EQ(plain(poundsFirst->chartDataSource())->rowLabel(0),
            kvp::tr("_CHART_SUM_OF_ACCOUNTS") + " A");
  const auto onlyPounds = manager->addAccountBalanceAnalyserForAccounts(
      {pounds}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), true, &user);
  KvCPlainChartDataMatrix* nothing = plain(onlyPounds->chartDataSource());
  ASSERT_EQ(nothing->rows(), 1);
  for (qint64 column = 0; column < nothing->columns(); ++column)
    EXPECT_TRUE(nothing->isValueMissingAtRowColumn(0, column)) << column;
  EXPECT_TRUE(nothing->chartSubtitle().endsWith(mark));

  const auto rows = manager->addAccountBalanceAnalyserForAccounts(
      {pounds, a}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), false, &user);
  KvCPlainChartDataMatrix* apart = plain(rows->chartDataSource());
  ASSERT_EQ(apart->rows(), 2);
  // The decimal reading answers with no value here, which a caller has to expect before using it.
  EXPECT_FALSE(apart->decimalValueAtRowColumn(0, 5).has_value());
  // An account without a rate keeps its row, and the missing currency is added to its name, so a
  // reader can tell which line is empty and why.
  EXPECT_EQ(apart->rowLabel(0),
            QStringLiteral("Pounds (%1)").arg(kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg("GBP")));
  EXPECT_FLOAT_EQ(apart->floatValueAtRowColumn(1, 5), 100.0f);
  EXPECT_FALSE(apart->columnLabel(1).isEmpty()) << "the labels do not hang on the first row";
  EXPECT_TRUE(apart->chartSubtitle().endsWith(mark));
  // The empty row has no value anywhere, start and end included: a zero drawn there would read
  // as an exact balance. The converted row has all of its own.
  for (qint64 column = 0; column < apart->columns(); ++column) {
    EXPECT_TRUE(apart->isValueMissingAtRowColumn(0, column)) << column;
    EXPECT_FALSE(apart->isValueMissingAtRowColumn(1, column)) << column;
  }

  // With a rate it is converted and the chart is whole.
  services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = dec("1.2");
  // The charts above are filled and stay as they are; the new rate reaches the analysers requested
  // from here on.
  const auto whole = manager->addAccountBalanceAnalyserForAccounts(
      {a, pounds}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), true, &user);
  KvCPlainChartDataMatrix* total = plain(whole->chartDataSource());
  // 100 + 70 * 1.2 = 184.
  EXPECT_FLOAT_EQ(total->floatValueAtRowColumn(0, 1), 184.0f);
  EXPECT_FALSE(total->chartSubtitle().contains(mark));
  const auto converted = manager->addAccountBalanceAnalyserForAccounts(
      {pounds, a}, first(2026, 1, 1), last(2026, 1, 31), QStringLiteral("EUR"), false, &user);
  KvCPlainChartDataMatrix* both = plain(converted->chartDataSource());
  ASSERT_EQ(both->rows(), 2);
  EXPECT_FALSE(both->isValueMissingAtRowColumn(0, 5));
  // The same conversion in a row of its own: 70 * 1.2 = 84.
  EXPECT_FLOAT_EQ(both->floatValueAtRowColumn(0, 5), 84.0f);
}

// Two requests with the same settings and user give two analysers, both registered. The manager's
// lists go by exact class: an income or profit-and-loss analyser is not counted among the expenses
// analysers, although it converts to that type. Removing an analyser's last user takes it out of
// its list.
TEST_F(AnalysesFixture, RegistrationAndReleaseByExactKind) {
  newAccount(QStringLiteral("A"), QStringLiteral("EUR"));
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  c->setChart_merge_values(true);
  c->setChart_type(3);
  // In this test first is an analyser and hides the date helper of that name, so the dates come
  // from day().
  const auto first = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  const auto second = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  EXPECT_NE(first, second);
  EXPECT_EQ(manager->expensesAnalyserArray().size(), 2);
  // Merging also depends on the chart type: the setting is on throughout, but type 3 ignores it
  // and type 2 below follows it.
  EXPECT_FALSE(first->mergeValues());  // chart type 3
  c->setChart_type(2);
  EXPECT_TRUE(manager->addIncomeAnalyserForAnalyserObject(c, &user)->mergeValues());
  auto* report = context()->insertNewObject<KvCDReport>(QStringLiteral("Report"));
  report->setStart_date(day(2026, 3, 1));
  report->setEnd_date(day(2026, 3, 31));
  // A report goes through the same call as a chart. The analyser then reads as period mode 0 with
  // merging off.
  const auto forReport = manager->addProfitLossAnalyserForAnalyserObject(report, &user);
  EXPECT_EQ(forReport->periodMergeMode(), 0u);
  EXPECT_FALSE(forReport->mergeValues());
  // Without a user or without settings the answer is an empty pointer, and nothing is registered:
  // the profit-and-loss list is empty once forReport has gone.
  EXPECT_FALSE(manager->addProfitLossAnalyserForAnalyserObject(report, nullptr));
  EXPECT_FALSE(manager->addProfitLossAnalyserForAnalyserObject(nullptr, &user));
  EXPECT_EQ(manager->incomeAnalyserArray().size(), 1);
  // This analyser was not kept in a variable, so it is reached through the manager's list.
  // Removing its user empties that list and leaves the two expenses analysers in place.
  manager->incomeAnalyserArray().first()->removeAnalyserUserObject(&user);
  forReport->removeAnalyserUserObject(&user);
  EXPECT_EQ(manager->incomeAnalyserArray().size(), 0);
  EXPECT_EQ(manager->profitLossAnalyserArray().size(), 0);
  EXPECT_EQ(manager->expensesAnalyserArray().size(), 2);
  // A chart that still holds its analyser after the manager went keeps reading it.
  manager.reset();
  // The shared pointer keeps this analyser alive past its manager. Its way back to the manager has
  // to read as null instead of dangling, and both reading its lines and removing its user have to
  // work without one.
  EXPECT_EQ(first->analyserManager(), nullptr);
  EXPECT_TRUE(first->relevantDataObjects().isEmpty());
  first->removeAnalyserUserObject(&user);
}

// A rate asked for on a worker thread is looked up on the main thread. The worker's call blocks
// while its question waits in the main event loop, the callback runs there, and the answer goes
// back to the worker.
TEST_F(AnalysesFixture, AWorkersRateWaitsForTheMainThread) {
  KvCAnalyserManager privateManager(nullptr);
  std::atomic<int> asked{0};
  // Starts as true and is cleared by a callback that runs on another thread. It is atomic, like
  // the counter, because that thread would be the one writing it.
  std::atomic<bool> onMain{true};
  QThread* mainThread = QThread::currentThread();
  privateManager.setAnalyserExchangeRateManager([&](const QString& from, const QString& to) {
    ++asked;
    if (QThread::currentThread() != mainThread) onMain = false;
    return services->currentExchangeRateFromTo(from, to);
  });
  // Needs no atomic: the worker writes it before it sets finished, and the main thread reads it
  // after wait() has returned.
  std::optional<kvp::Decimal> workerRate;
  std::atomic<bool> finished{false};
  std::unique_ptr<QThread> worker(QThread::create([&] {
    workerRate =
        privateManager.currentExchangeRateFromTo(QStringLiteral("USD"), QStringLiteral("EUR"));
    finished = true;
  }));
  worker->start();
  // The worker cannot have its answer before the main thread's event loop ran the question.
  kvtest::waitUntil([&] { return bool(finished); }, std::chrono::milliseconds(30000));
  // Has to follow the loop above. Called first, it would block the main thread, whose event loop
  // the worker needs for its answer, and neither could go on.
  worker->wait();
  ASSERT_TRUE(finished);
  // Checked before the direct calls below, so the count belongs to the worker's question alone.
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(workerRate,
            privateManager.currentExchangeRateFromTo(QStringLiteral("USD"), QStringLiteral("EUR")));
  EXPECT_EQ(workerRate, std::optional<kvp::Decimal>(dec("0.9")));
  // An unknown pair gives no value, not 0 or 1, so a caller can tell a missing rate from a real
  // one.
  EXPECT_FALSE(
      privateManager.currentExchangeRateFromTo(QStringLiteral("USD"), QStringLiteral("XQQ")));
}

// The expenses chart and the income-and-expenses chart leave out lines without a rate and say so
// under their title, in the words the balance chart uses.
TEST_F(AnalysesFixture, ExpensesChartsWithoutARateSaySo) {
  KvCDAccount* euros = newAccount(QStringLiteral("E"), QStringLiteral("EUR"));
  entry(euros, day(2026, 3, 3), "-40");
  KvCDAccount* pounds = newAccount(QStringLiteral("P"), QStringLiteral("GBP"));
  entry(pounds, day(2026, 3, 4), "-30");
  entry(pounds, day(2026, 3, 5), "50");
  // Saved entries take the store path, where the analyser works on grouped rows; a missing rate
  // has to be noticed there as well.
  save();
  const QString mark = kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(QStringLiteral("GBP"));
  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  c->setChart_merge_values(true);
  KvCPlainChartDataMatrix* expenses =
      plain(manager->addExpensesAnalyserForAnalyserObject(c, &user)->chartDataSource());
  EXPECT_TRUE(expenses->chartSubtitle().endsWith(mark)) << expenses->chartSubtitle().toStdString();
  // The sum over the periods between the start and end columns.
  auto spent = [](KvCPlainChartDataMatrix* m) {
    float sum = 0;
    // Starts at 1 and stops one short of the end, which skips both outer columns.
    for (qint64 column = 1; column + 1 < m->columns(); ++column)
      sum += m->floatValueAtRowColumn(0, column);
    return std::abs(sum);
  };
  // The 40 EUR alone. The 30 pounds are left out instead of being added as if they were euros.
  EXPECT_FLOAT_EQ(spent(expenses), 40.0f);
  KvCPlainChartDataMatrix* both =
      plain(manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user)->chartDataSource());
  EXPECT_TRUE(both->chartSubtitle().endsWith(mark)) << both->chartSubtitle().toStdString();

  services->currentRates[{QStringLiteral("GBP"), QStringLiteral("EUR")}] = dec("1.2");
  KvCPlainChartDataMatrix* whole =
      plain(manager->addExpensesAnalyserForAnalyserObject(c, &user)->chartDataSource());
  EXPECT_FALSE(whole->chartSubtitle().contains(mark));
  // 40 + 30 * 1.2 = 76. The 50 pounds are income and play no part in an expenses chart.
  EXPECT_FLOAT_EQ(spent(whole), 76.0f);
}

}  // namespace
}  // namespace analysestest

namespace analysestest {
namespace {

// Amounts of millions with cents, which a float cannot hold (1,234,567.89 is 1,234,567.875 as
// a float, the sum of the two floats below another value again): every kind of analyser hands
// the chart the exact decimal of each cell beside the float it draws, summed rows too.
TEST_F(AnalysesFixture, ChartCellsCarryTheExactAmounts) {
  // The two start amounts differ by a cent and add up to 1234567.89. The entries of 5 and 6 March
  // empty the accounts and those of 7 and 8 March refill them, so expenses and income reach the
  // same sum.
  KvCDAccount* a = newAccount(QStringLiteral("A"), QStringLiteral("EUR"), "617283.94");
  KvCDAccount* b = newAccount(QStringLiteral("B"), QStringLiteral("EUR"), "617283.95");
  KvCDCategory* x = category(QStringLiteral("X"));
  KvCDCategory* y = category(QStringLiteral("Y"));
  tm->changeCategoryToForTransaction(x, entry(a, day(2026, 3, 5), "-617283.94"));
  tm->changeCategoryToForTransaction(y, entry(b, day(2026, 3, 6), "-617283.95"));
  tm->changeCategoryToForTransaction(x, entry(a, day(2026, 3, 7), "617283.94"));
  tm->changeCategoryToForTransaction(y, entry(b, day(2026, 3, 8), "617283.95"));
  // Gives the exact value as text. A missing cell becomes a word that matches no expected amount,
  // so it cannot pass for a zero.
  const auto exactAt = [](KvCChartDataMatrixInterface* matrix, qint64 row, qint64 column) {
    const std::optional<kvp::Decimal> value = matrix->decimalValueAtRowColumn(row, column);
    return value ? value->toString() : QStringLiteral("none");
  };
  // Balances: both accounts summed on a day before the first entry.
  const auto balances = manager->addAccountBalanceAnalyserForAccounts(
      {a, b}, first(2026, 3, 1), last(2026, 3, 31), QStringLiteral("EUR"), true, &user);
  EXPECT_EQ(exactAt(balances->chartDataSource(), 0, 1), "1234567.89");
  // On 5 March account A is down to 0 and B is still untouched, which leaves 617283.95 to the
  // cent.
  EXPECT_EQ(exactAt(balances->chartDataSource(), 0, 5), "617283.95");

  KvCDChart* c = chart(day(2026, 3, 1), day(2026, 3, 31));
  const struct {
    const char* kind;
    qint64 type;
    // Merging leaves one row, or two where income and expenses stay apart. In profit and loss each
    // category nets to 0 within March, so the sum is exactly 0.
    QStringList rows;  // the March column of each row
  } cases[] = {
      {"expenses", 2, {"1234567.89"}},
      {"income", 1, {"1234567.89"}},
      {"pl", 6, {"0"}},
      {"income and expenses", 0, {"-1234567.89", "1234567.89"}},
  };
  c->setChart_merge_values(true);
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.kind);
    c->setChart_data_source_type(testCase.type);
    KvCChartDataMatrixInterface* matrix = nullptr;
    const QByteArray kind(testCase.kind);
    // A base type common to the four kinds; the matrix is then read through its interface alone.
    std::shared_ptr<KvCStandardAnalyserObject> analyser;
    if (kind == "expenses") analyser = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    if (kind == "income") analyser = manager->addIncomeAnalyserForAnalyserObject(c, &user);
    if (kind == "pl") analyser = manager->addProfitLossAnalyserForAnalyserObject(c, &user);
    if (kind == "income and expenses")
      analyser = manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user);
    // A kind that matches none of the names above leaves the pointer empty and ends the test here.
    ASSERT_TRUE(analyser);
    matrix = analyser->chartDataSource();
    ASSERT_TRUE(matrix);
    ASSERT_EQ(matrix->rows(), testCase.rows.size());
    for (qsizetype r = 0; r < testCase.rows.size(); ++r)
      EXPECT_EQ(exactAt(matrix, r, 1), testCase.rows[r]) << "row " << r;
  }
}

}  // namespace
}  // namespace analysestest
