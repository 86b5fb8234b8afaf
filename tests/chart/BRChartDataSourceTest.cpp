/*
 * Checks the table of values behind a chart: cells of a chosen type, row labels and colours, and
 * the value range to display. Values go in through typed setters and come out through typed
 * getters, so a cell may be converted on both ways. Resizing works on the same table and must keep
 * the cells and labels that remain. Bad indexes, unsuitable values and unknown cell types have to
 * end in zero or an empty result, never in a neighbouring cell.
 */
#include "BRChartDataSource.h"
#include "BRChartFloatMatrix.h"

#include <QtCore/QSizeF>
#include <gtest/gtest.h>

#include <cmath>

TEST(BRChartDataSourceTest, ResizingKeepsValuesAndLabels) {
  BRChartDataSource data(2, 3, 1);
  // The values are 1, 2, 3 and 11, 12, 13, all different and none zero, so a cell that is moved or
  // lost shows up.
  for (uint64_t r = 0; r < 2; ++r)
    for (uint64_t c = 0; c < 3; ++c) data.setDoubleValueForRowColumn(r * 10 + c + 1, r, c);
  data.setRowLabelStringAtIndex(QStringLiteral("a"), 1);
  data.setRows(3);
  data.setColumns(5);
  for (uint64_t r = 0; r < 2; ++r)
    for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(data.doubleValueAtRowColumn(r, c), r * 10 + c + 1);
  EXPECT_EQ(data.doubleValueAtRowColumn(2, 4), 0);
  EXPECT_EQ(*data.rowLabelAtIndex(1), QStringLiteral("a"));
  // A row inside the table without a label gives an empty string, while a row outside it gives no
  // value at all, as checked below.
  EXPECT_EQ(*data.rowLabelAtIndex(2), QString());
  data.setRows(1);
  data.setColumns(2);
  EXPECT_EQ(data.doubleValueAtRowColumn(0, 1), 2);
  EXPECT_FALSE(data.rowLabelAtIndex(1).has_value());
  // Without rows there is no matrix. Growing again must start from zeros, although cell (0, 0)
  // held 1 before.
  data.setRows(0);
  EXPECT_EQ(data.matrix(), nullptr);
  EXPECT_FALSE(data.rowLabelAtIndex(0).has_value());
  data.setRows(2);
  EXPECT_EQ(data.doubleValueAtRowColumn(0, 0), 0);  // a fresh matrix

  BRChartDataSource empty(0, 1);
  EXPECT_EQ(empty.matrix(), nullptr);
  EXPECT_FALSE(empty.columnLabelAtIndex(0).has_value());
  EXPECT_EQ(empty.floatValueAtRowColumn(0, 0), 0.0f);
}

TEST(BRChartDataSourceTest, AnnouncesRowAndColumnChanges) {
  BRChartDataSource data(1, 1, 0);
  QStringList keys;
  QObject::connect(&data, &BRChartDataSource::changed,
                   [&keys](const QString& key) { keys << key; });
  data.setRows(1);  // unchanged: silent
  data.setRows(2);
  data.setColumns(4);
  EXPECT_EQ(keys, QStringList({QStringLiteral("rows"), QStringLiteral("columns")}));
}

TEST(BRChartDataSourceTest, ConvertsBetweenCellTypes) {
  struct Case {
    int type;
    double set;
    int64_t integer;
    double asDouble;
  };
  // Integers are cut towards zero: -2.7 reads as -2. Type 0 keeps single precision, so 1.9 comes
  // back as 1.9f; type 2 loses the fraction when storing, so 7.9 is 7 even as a double; types 1
  // and 3 keep it.
  const Case cases[] = {{0, 1.9, 1, static_cast<double>(1.9f)},
                        {1, -2.7, -2, -2.7},
                        {2, 7.9, 7, 7},
                        {3, 1.5, 1, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    BRChartDataSource data(1, 1, c.type);
    data.setDoubleValueForRowColumn(c.set, 0, 0);
    EXPECT_EQ(data.integerValueAtRowColumn(0, 0), c.integer);
    EXPECT_DOUBLE_EQ(data.doubleValueAtRowColumn(0, 0), c.asDouble);
  }
  BRChartDataSource objects(1, 2, 3);
  objects.setIntegerValueForRowColumn(7, 0, 0);
  EXPECT_EQ(objects.objectValueAtRowColumn(0, 0).toLongLong(), 7);
  objects.setObjectValueForRowColumn(QVariant::fromValue(QSizeF(1, 2)), 0, 1);  // no float value
  EXPECT_EQ(objects.floatValueAtRowColumn(0, 1), 0.0f);
  BRChartDataSource integers(1, 1, 2);
  integers.setDoubleValueForRowColumn(std::nan(""), 0, 0);  // no undefined conversion
  EXPECT_EQ(integers.integerValueAtRowColumn(0, 0), 0);
  // Too large for 64 bits, so the value stops at the largest integer.
  integers.setDoubleValueForRowColumn(1e300, 0, 0);
  EXPECT_EQ(integers.integerValueAtRowColumn(0, 0), INT64_MAX);
  // A cell type outside 0 to 3 stores nothing and reads as zero.
  BRChartDataSource unknown(1, 1, 9);
  unknown.setDoubleValueForRowColumn(5, 0, 0);
  EXPECT_EQ(unknown.floatValueAtRowColumn(0, 0), 0.0f);
  EXPECT_TRUE(unknown.needsAutoMinMaxValueUpdate());
}

TEST(BRChartDataSourceTest, BadIndexesStoreNothingAndReadZero) {
  BRChartDataSource data(3, 3, 0);
  // If cells lie row by row, three to a row, row 0 column 5 would be position 5, which is row 1
  // column 2.
  data.setFloatValueForRowColumn(4, 0, 5);  // a column past the last must not reach row 1
  for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(data.floatValueAtRowColumn(1, c), 0.0f);
  EXPECT_EQ(data.floatValueAtRowColumn(0, 5), 0.0f);
  EXPECT_EQ(data.floatValueAtRowColumn(3, 0), 0.0f);
  EXPECT_EQ(data.description(),
            QStringLiteral(
                "BRChartDataSource:\nMatrix: BRFloatMatrix (3, 3):\n0.000000, 0.000000, 0.000000\n"
                "0.000000, 0.000000, 0.000000\n0.000000, 0.000000, 0.000000"));
}

TEST(BRChartDataSourceTest, AutomaticRange) {
  struct Case {
    std::vector<double> values;
    bool first, last;
    double min, max;
  };
  // The margin is 3 percent of the span on each side: 0 to 100 gives -3 to 103. Equal values are
  // first widened by 100 each way, so 5 becomes -95 to 105, and 6 more gives -101 to 111. Start
  // and end columns do not count: without the 50, -10 to 30 gives -11.2 to 31.2. If no value is
  // left, -1000 to 1000 plus 60 is used.
  const Case cases[] = {
      {{5, 5, 5}, false, false, -101, 111},
      {{0, 100}, false, false, -3, 103},
      {{1, 2}, true, true, -1060, 1060},
      {{50, -10, 30}, true, false, -11.2, 31.2},
  };
  for (const Case& c : cases) {
    BRChartDataSource data(1, c.values.size(), 1);
    for (size_t i = 0; i < c.values.size(); ++i) data.setDoubleValueForRowColumn(c.values[i], 0, i);
    data.setFirstColumnIsStartValue(c.first);
    data.setLastColumnIsEndValue(c.last);
    data.setUseAutoMinMaxValues(true);
    data.setMinValueToDisplay(-5);  // ignored while automatic
    data.updateAutomaticMinMaxValues();
    EXPECT_NEAR(data.minValueToDisplay(), c.min, 1e-9);
    EXPECT_NEAR(data.maxValueToDisplay(), c.max, 1e-9);
    EXPECT_FALSE(data.needsAutoMinMaxValueUpdate());
  }
}

TEST(BRChartDataSourceTest, StandardAndSetColours) {
  BRChartDataSource data;
  EXPECT_EQ(data.colorForRow(5), BRChartDataSource::createStandardColorForIndex(5));
  EXPECT_EQ(data.colorForRow(0), QColor::fromRgbF(0.8f, 0.7f, 0.11f, 1));
  // An invalid colour is stored as opaque black and does not bring back the row's standard colour.
  data.setColorCGForRow(QColor(), 1);
  EXPECT_EQ(data.colorForRow(1), QColor::fromRgbF(0, 0, 0, 1));
  EXPECT_EQ(BRChartDataSource::createStandardColorForIndex(13),
            BRChartDataSource::createStandardColorForIndex(14));
  EXPECT_EQ(BRChartDataSource::createStandardColorForIndex(400), QColor(Qt::black));
  EXPECT_EQ(data.rowLabelsFont().pixelSize(), 12);
}
