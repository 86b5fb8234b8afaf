// Balances above what single precision holds to the cent (1,234,567.89 is 1,234,567.875 as a
// float): the value labels of a balance chart show the exact decimal of the value they stand
// at, also after new layouts whose scales shift by a few cents.

#include "ChartTestSupport.h"

#include "BRChartAxisCtrl.h"
#include "BRChartStringObject.h"
#include "NumberFormatter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The text a label standing at `y` must show: the scale value nearest to its position.
QString expectedText(const BRChartAxisCtrl& ctrl, double y, const kvp::NumberFormatter* formatter,
                     double* value) {
  const QRectF plot = ctrl.plotArea();
  const double v =
      ctrl.minValue() + (y - plot.y()) / plot.height() * (ctrl.maxValue() - ctrl.minValue());
  const double step = ctrl.valueLabelDistance();
  const long long k = std::llround(v / step);
  // k × step written with exactly the step's decimals, computed in integers of cents.
  const long long cents = std::llround(k * std::llround(step * 100) / 1.0);
  *value = double(cents) / 100.0;
  const QString plain = QStringLiteral("%1%2.%3")
                            .arg(cents < 0 ? QStringLiteral("-") : QString())
                            .arg(std::llabs(cents) / 100)
                            .arg(std::llabs(cents) % 100, 2, 10, QLatin1Char('0'));
  if (!formatter) return plain;
  return formatter->stringForObjectValue(QVariant::fromValue(kvp::Decimal::fromString(plain)));
}

void checkLabels(const BRChartAxisCtrl& ctrl, const kvp::NumberFormatter* formatter,
                 QStringList* seen) {
  ASSERT_TRUE(ctrl.hasValueScale());
  ASSERT_FALSE(ctrl.valueLabels().empty());
  QStringList texts;
  const QRectF plot = ctrl.plotArea();
  for (const auto& label : ctrl.valueLabels()) {
    // Every label stands beside the plot.
    EXPECT_GE(label->frame().center().y(), plot.top() - 1);
    EXPECT_LE(label->frame().center().y(), plot.bottom() + 1);
    double value = 0;
    const QString expected = expectedText(ctrl, label->frame().center().y(), formatter, &value);
    EXPECT_EQ(label->text().toStdString(), expected.toStdString())
        << "label at " << label->frame().center().y() << " for " << value;
    texts << label->text();
    seen->append(label->text());
  }
  texts.removeDuplicates();
  EXPECT_EQ(texts.size(), qsizetype(ctrl.valueLabels().size()));
}

struct Case {
  const char* name;
  bool withFormatter;
};

class BRChartExactLabelsTest : public testing::TestWithParam<Case> {};

TEST_P(BRChartExactLabelsTest, ScaleLabelsOfALargeBalanceShowTheirOwnValues) {
  std::shared_ptr<kvp::NumberFormatter> formatter;
  if (GetParam().withFormatter) {
    formatter = std::make_shared<kvp::NumberFormatter>();
    formatter->setLocale(QStringLiteral("en_US"));
    formatter->setNumberStyle(kvp::NumberFormatter::Style::Decimal);
    formatter->setMinimumFractionDigits(2);
    formatter->setMaximumFractionDigits(2);
  }
  // Float cells of a day-balance line, as the overview gives the chart library.
  auto data = std::make_shared<BRChartDataSource>(1, 3, 0);
  data->setMaxRowLabelLines(0);
  data->setNumberFormatter(formatter);
  data->setFloatValueForRowColumn(1234567.89f, 0, 0);
  data->setFloatValueForRowColumn(1234567.89f, 0, 1);
  data->setFloatValueForRowColumn(1234567.89f, 0, 2);
  auto layer = charttest::makeChart(2, data, 400, 1500);
  auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  QStringList seen;
  // The range around the balance moves by cents from one layout to the next; the labels of
  // the former layout are reused where their values come again.
  for (int shift = 0; shift <= 12; ++shift) {
    SCOPED_TRACE(shift);
    data->setMinValueToDisplay(1234567.80 + 0.01 * shift);
    data->setMaxValueToDisplay(1234568.05 + 0.01 * shift);
    layer->layoutContent();
    checkLabels(*ctrl, formatter.get(), &seen);
  }
  const QString balance = formatter ? QStringLiteral("1,234,567.89") : QStringLiteral("1234567.89");
  const QString neighbour =
      formatter ? QStringLiteral("1,234,567.88") : QStringLiteral("1234567.88");
  EXPECT_TRUE(seen.contains(balance));
  EXPECT_TRUE(seen.contains(neighbour));
}

INSTANTIATE_TEST_SUITE_P(Formats, BRChartExactLabelsTest,
                         testing::Values(Case{"plain", false}, Case{"formatter", true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

kvp::Decimal exact(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

// Exact amounts beside the float cells a chart draws: the automatic range is taken from the
// amounts, so a scale of cent steps runs from the lowest balance to the highest, 1,234,567.89
// (whose float, 1,234,567.875, would end the scale at .87).
TEST(BRChartExactValuesTest, TheRangeAndTheScaleComeFromTheExactAmounts) {
  auto data = std::make_shared<BRChartDataSource>(1, 3, 0);
  data->setMaxRowLabelLines(0);
  data->setUseAutoMinMaxValues(true);
  data->setExactValueForRowColumn(exact("1234567.80"), 0, 0);
  data->setExactValueForRowColumn(exact("1234567.89"), 0, 1);
  data->setExactValueForRowColumn(exact("1234567.85"), 0, 2);
  // What is drawn is the float.
  EXPECT_EQ(data->floatValueAtRowColumn(0, 1), 1234567.875f);
  ASSERT_TRUE(data->exactValueAtRowColumn(0, 1));
  EXPECT_EQ(data->exactValueAtRowColumn(0, 1)->toString(), "1234567.89");
  data->updateAutomaticMinMaxValues();
  const double margin = (1234567.89 - 1234567.80) * 0.03;
  EXPECT_NEAR(data->maxValueToDisplay(), 1234567.89 + margin, 1e-6);
  EXPECT_NEAR(data->minValueToDisplay(), 1234567.80 - margin, 1e-6);

  auto layer = charttest::makeChart(2, data, 400, 1500);
  auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->valueLabelDistance(), 0.01);
  QStringList texts;
  for (const auto& label : ctrl->valueLabels()) texts << label->text();
  QStringList expected;
  for (int cents = 80; cents <= 89; ++cents) expected << QStringLiteral("1234567.%1").arg(cents);
  EXPECT_EQ(texts, expected);

  // Any other value set later replaces the exact amount; cells that go take theirs along.
  data->setFloatValueForRowColumn(1234567.875f, 0, 1);
  EXPECT_FALSE(data->exactValueAtRowColumn(0, 1));
  data->updateAutomaticMinMaxValues();
  EXPECT_NEAR(data->maxValueToDisplay(), 1234567.875 + (1234567.875 - 1234567.80) * 0.03, 1e-6);
  data->setColumns(1);
  data->setColumns(3);
  EXPECT_FALSE(data->exactValueAtRowColumn(0, 2));
  EXPECT_TRUE(data->exactValueAtRowColumn(0, 0));
  // Outside the table nothing is kept.
  data->setExactValueForRowColumn(exact("1"), 5, 0);
  EXPECT_FALSE(data->exactValueAtRowColumn(5, 0));
}

}  // namespace
