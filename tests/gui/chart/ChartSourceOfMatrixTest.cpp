// The analyser's matrix as the chart's data source: values (exact where given), labels,
// colours, the value range and the titles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BRChartDataSource.h"
#include "ChartSourceOfMatrix.h"
#include "KvCPlainChartDataMatrix.h"
#include "KvColor.h"

namespace {

// Checks how chartSourceOfMatrix turns an analyser matrix into a chart data source. Both tests
// start from the small matrix built here, change it where needed, convert it and read the result
// back. The first covers values, labels, titles, gaps and the null and rowless matrix; the second
// runs a table of value ranges to see when fixed bounds are kept and when the range comes from the
// data.
KvCPlainChartDataMatrix sample() {
  KvCPlainChartDataMatrix matrix(2, 3);
  for (qint64 row = 0; row < 2; ++row)
    for (qint64 column = 0; column < 3; ++column)
      matrix.setFloatValueForRowColumn(float(row * 10 + column), row, column);
  // Gives 1234567.89, which a float can only hold as 1234567.875, so the tests can tell the exact
  // amount from its rounded form. It follows the loop because the loop writes this cell too.
  matrix.setDecimalValueForRowColumn(kvp::Decimal(123456789).multiplyingByPowerOf10(-2), 1, 2);
  matrix.setRowLabelStringAtIndex(QStringLiteral("Giro"), 0);
  matrix.setColumnLabelStringAtIndex(QStringLiteral("June"), 2);
  matrix.setColorForRow(KvColor(1, 0, 0, 1), 1);
  matrix.setChartTitle(QStringLiteral("Spending"));
  matrix.setValuesLineLabel(QStringLiteral("Amount"));
  return matrix;
}

TEST(ChartSourceOfMatrixTest, CopiesValuesLabelsColoursAndTitles) {
  KvCPlainChartDataMatrix matrix = sample();
  const std::shared_ptr<BRChartDataSource> source = chartSourceOfMatrix(&matrix);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->rows(), 2u);
  ASSERT_EQ(source->columns(), 3u);
  EXPECT_FLOAT_EQ(source->floatValueAtRowColumn(0, 1), 1.0f);
  // The float comparison tolerates rounding; the decimal comparison below does not.
  EXPECT_FLOAT_EQ(source->floatValueAtRowColumn(1, 2), 1234567.89f);
  ASSERT_TRUE(source->exactValueAtRowColumn(1, 2));
  EXPECT_EQ(source->exactValueAtRowColumn(1, 2)->compare(
                kvp::Decimal(123456789).multiplyingByPowerOf10(-2)),
            0);
  // A missing label becomes an empty string and fails the comparison instead of being read while
  // absent.
  EXPECT_EQ(source->rowLabelAtIndex(0).value_or(QString()), QStringLiteral("Giro"));
  EXPECT_EQ(source->columnLabelAtIndex(2).value_or(QString()), QStringLiteral("June"));
  EXPECT_EQ(source->chartTitle(), QStringLiteral("Spending"));
  EXPECT_FALSE(source->isValueMissingAtRowColumn(0, 1));
  // A cell without a value stays without one, not a zero.
  matrix.setValueMissingForRowColumn(0, 1);
  // Converted again, because the first source was made before the gap was set.
  const std::shared_ptr<BRChartDataSource> gap = chartSourceOfMatrix(&matrix);
  EXPECT_TRUE(gap->isValueMissingAtRowColumn(0, 1));
  // Neighbours in the same row and the same column must keep their values.
  EXPECT_FALSE(gap->isValueMissingAtRowColumn(0, 2));
  EXPECT_FALSE(gap->isValueMissingAtRowColumn(1, 1));
  // Nothing to draw from no matrix. An empty one (a period without entries) still gives the
  // chart its titles and its columns, without rows.
  EXPECT_FALSE(chartSourceOfMatrix(nullptr));
  KvCPlainChartDataMatrix empty(0, 3);
  empty.setChartTitle(QStringLiteral("Spending"));
  empty.setColumnLabelStringAtIndex(QStringLiteral("June"), 2);
  const std::shared_ptr<BRChartDataSource> blank = chartSourceOfMatrix(&empty);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->rows(), 0u);
  EXPECT_EQ(blank->columns(), 3u);
  EXPECT_EQ(blank->chartTitle(), QStringLiteral("Spending"));
  EXPECT_EQ(blank->columnLabelAtIndex(2).value_or(QString()), QStringLiteral("June"));
}

TEST(ChartSourceOfMatrixTest, KeepsAFixedRangeAndTakesTheDataForARangeWithoutBounds) {
  struct Row {
    bool automatic;
    double low, high;
    bool fixed;  // the source keeps [low, high]
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In order: a usable fixed range, the same bounds in automatic mode, no bounds, reversed bounds,
  // and one bound missing. Only the first is kept.
  for (const Row& row :
       {Row{false, -50, 500, true}, Row{true, -50, 500, false}, Row{false, nan, nan, false},
        Row{false, 500, -50, false}, Row{false, nan, 500, false}}) {
    KvCPlainChartDataMatrix matrix = sample();
    // The bounds are stored with automatic mode off and the row's own mode is set last, so the
    // second row carries valid bounds that must still be ignored.
    matrix.setUseAutoMinMaxValues(false);
    matrix.setMinValueToDisplay(row.low);
    matrix.setMaxValueToDisplay(row.high);
    matrix.setUseAutoMinMaxValues(row.automatic);
    const std::shared_ptr<BRChartDataSource> source = chartSourceOfMatrix(&matrix);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->useAutoMinMaxValues(), !row.fixed) << row.low << " " << row.high;
    // Called for the fixed range as well, whose bounds must survive it.
    source->updateAutomaticMinMaxValues();
    if (row.fixed) {
      EXPECT_EQ(source->minValueToDisplay(), row.low);
      EXPECT_EQ(source->maxValueToDisplay(), row.high);
    } else {
      // From the data, the exact amount included: finite and around it.
      EXPECT_TRUE(std::isfinite(source->minValueToDisplay()));
      // The other cells reach only 11, so a maximum above 1234567 proves that the exact amount was
      // counted.
      EXPECT_GT(source->maxValueToDisplay(), 1234567.0);
    }
  }
}

}  // namespace
