#include "ChartTestSupport.h"

#include "BRChartAxisCtrl.h"
#include "BRChartBarObject.h"
#include "BRChartBarsCtrl.h"
#include "BRChartBaseShapeObject.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "BRChartColorBlobObject.h"
#include "BRChartFilledBarBackgroundObject.h"
#include "BRChartFilledBarCtrl.h"
#include "BRChartLineCtrl.h"
#include "BRChartLineObject.h"
#include "BRChartPieCtrl.h"
#include "BRChartPiePartShapeObject.h"
#include "BRChartStringObject.h"
#include "BasicAnimation.h"
#include "FontTable.h"
#include "KeyframeAnimation.h"
#include "LayerRenderer.h"
#include "Localization.h"
#include "Typesetter.h"

#include <gtest/gtest.h>

#include <cmath>

using charttest::at;
using charttest::near;

namespace {

std::shared_ptr<BRChartDataSource> values(const std::vector<std::vector<double>>& rows, double min,
                                          double max) {
  auto data =
      std::make_shared<BRChartDataSource>(rows.size(), rows.empty() ? 0 : rows[0].size(), 1);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) data->setDoubleValueForRowColumn(rows[r][c], r, c);
  data->setMinValueToDisplay(min);
  data->setMaxValueToDisplay(max);
  data->setMaxRowLabelLines(0);
  return data;
}

}  // namespace

TEST(BRChartAxisCtrlTest, ScaleSteps) {
  const std::pair<double, double> cases[] = {{0.01, 0.05}, {0.012, 0.05}, {1, 2},     {7, 10},
                                             {1.2e7, 2e7}, {6e6, 1e7},    {5e6, 1e7}, {0, 0.01}};
  for (const auto& [raw, step] : cases)
    EXPECT_DOUBLE_EQ(BRChartAxisCtrl::stepForRawDistance(raw), step) << raw;
}

TEST(BRChartAxisCtrlTest, ValueLabelsAndEmptyRanges) {
  auto data = values({{1, 2}}, -1234, 5678);
  auto layer = charttest::makeChart(2, data, 400, 500);
  auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
  ASSERT_TRUE(ctrl->hasValueScale());
  EXPECT_EQ(ctrl->valueLabelDistance(), 500);  // fits this plot height
  EXPECT_EQ(ctrl->valueLabels().front()->text(), QStringLiteral("-1000.00"));
  EXPECT_EQ(ctrl->valueLabels().back()->text(), QStringLiteral("5500.00"));
  // Labels sit on their values' heights within the plot.
  const QRectF plot = ctrl->plotArea();
  const QRectF zero = ctrl->valueLabels()[2]->frame();
  EXPECT_NEAR(zero.center().y(), plot.y() + 1234.0 / 6912.0 * plot.height(), 1.0);

  data->setMinValueToDisplay(10);
  data->setMaxValueToDisplay(10);
  layer->layoutContent();
  EXPECT_TRUE(ctrl->valueLabels().empty());
  EXPECT_TRUE(ctrl->valueLines().empty());
  // A negative label distance leaves the slot count negative: no labels instead of a huge list.
  data->setMaxValueToDisplay(100);
  layer->setMinLabelDistance(-200);
  layer->layoutContent();
  EXPECT_TRUE(ctrl->valueLabels().empty());
  // A narrow range far from zero: the start index would not fit 32 bits.
  data->setMinValueToDisplay(1e12);
  data->setMaxValueToDisplay(1e12 + 0.5);
  layer->setMinLabelDistance(8);
  layer->layoutContent();
  EXPECT_FALSE(ctrl->hasValueScale());
}

TEST(BRChartAxisCtrlTest, ColumnMarkerDensityAtZeroWidth) {
  auto data = values({std::vector<double>(50, 1.0)}, 0, 2);
  auto layer = charttest::makeChart(2, data, 10, 200);  // plot width 0
  auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
  EXPECT_EQ(ctrl->plotArea().width(), 0);
  EXPECT_GT(ctrl->columnMarkerDensity(), 1u);
  auto wide = charttest::makeChart(2, data, 170, 200);
  auto* wideCtrl = dynamic_cast<BRChartAxisCtrl*>(wide->chartCtrl());
  const double cw = wideCtrl->plotArea().width() / 50;
  wide->layoutContent();  // the density applies from the next layout
  EXPECT_EQ(wideCtrl->columnMarkerDensity(), static_cast<uint64_t>(std::ceil(4 / cw)));
}

// A chart is laid out first before its view has its size (a sliver), then at its width: every
// column label that has room shows, whatever the first layout's columns shared.
TEST(BRChartAxisCtrlTest, LabelsWithRoomShowAfterALayoutAtAnotherWidth) {
  auto data = values({{950, 610, 512, 420, 300}}, 0, 1000);
  const char* names[] = {"Rent", "Travel", "No category", "Groceries", "Car"};
  for (uint64_t i = 0; i < 5; ++i)
    data->setColumnLabelStringAtIndex(QString::fromLatin1(names[i]), i);
  for (const double firstWidth : {60.0, 10.0, 420.0}) {
    SCOPED_TRACE(firstWidth);
    auto layer = charttest::makeChart(3, data, firstWidth, 320);
    layer->setFrame(QRectF(0, 0, 420, 320));
    kvp::Transaction noActions(true);
    layer->layoutContent();
    auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
    ASSERT_TRUE(ctrl);
    ASSERT_EQ(ctrl->columnLabels().size(), 5u);
    QStringList shown;
    double previousRight = -1e9;
    for (const auto& label : ctrl->columnLabels()) {
      if (label->layer()->isHidden()) continue;
      shown << label->text();
      EXPECT_GE(label->frame().x(), previousRight + 8) << label->text().toStdString();
      previousRight = label->frame().x() + label->frame().width();
    }
    EXPECT_EQ(shown.join(", ").toStdString(), "Rent, Travel, No category, Groceries, Car");
  }
}

TEST(BRChartBarsCtrlTest, BarGeometryAndGaps) {
  struct Case {
    uint64_t columns, rows;
    double width, scale, gap, bar;
  };
  const Case cases[] = {
      {6, 2, 600, 1, 10, 40}, {1, 3, 30, 1, 3.5, 23.0 / 3}, {1, 3, 30, 2, 3.75, 7.5}};
  for (const Case& c : cases) {
    auto data = values(std::vector<std::vector<double>>(c.rows, std::vector<double>(c.columns, 50)),
                       0, 100);
    auto layer = charttest::makeChart(3, data, 700, 300);
    layer->setChartContentsScale(c.scale);
    auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(layer->chartCtrl());
    std::vector<std::unique_ptr<BRChartBarObject>> bars;
    ctrl->updateBarsForRowInRectContentArray(c.rows - 1, QRectF(0, 0, c.width, 100), bars);
    ASSERT_EQ(bars.size(), c.columns);
    const QRectF f = bars[0]->frame();
    EXPECT_NEAR(f.x(), c.gap + (c.rows - 1) * c.bar, 1e-9);
    EXPECT_NEAR(f.width(), c.bar, 1e-9);
    EXPECT_NEAR(f.height(), 50, 1e-9);
  }
  // Narrower than a device pixel: each bar one device pixel wide, the column's group centred
  // on its slot (reaching into its neighbours'), the outermost bars kept within the plot; never
  // no bars at all.
  const Case thin[] = {{1, 40, 30, 1, -5, 1}, {1, 44, 10, 1, -17, 1}, {1, 44, 10, 2, -6, 0.5}};
  for (const Case& c : thin) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.width << " at " << c.scale);
    auto data = values(std::vector<std::vector<double>>(c.rows, std::vector<double>(1, 5)), 0, 10);
    auto layer = charttest::makeChart(3, data, 700, 300);
    layer->setChartContentsScale(c.scale);
    auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(layer->chartCtrl());
    const uint64_t middle = c.rows / 2;
    const struct {
      uint64_t row;
      double left;
    } expected[] = {{middle, c.gap + middle * c.bar}, {0, 0}, {c.rows - 1, c.width - c.bar}};
    for (const auto& e : expected) {
      std::vector<std::unique_ptr<BRChartBarObject>> bars;
      ctrl->updateBarsForRowInRectContentArray(e.row, QRectF(0, 0, c.width, 100), bars);
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_FALSE(bars[0]->layer()->isHidden());
      EXPECT_NEAR(bars[0]->frame().x(), e.left, 1e-9) << e.row;
      EXPECT_NEAR(bars[0]->frame().width(), c.bar, 1e-9);
    }
  }
}

namespace {

// The layer tree drawn at a device-pixel ratio: an image of ratio × the size on white.
QImage renderAtRatio(BRChartMainLayer& layer, double ratio) {
  layer.setChartContentsScale(ratio);
  {
    kvp::Transaction noActions(true);
    layer.layoutContent();
  }
  const QSize size = layer.bounds().size().toSize();
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(ratio, ratio);
  kvp::LayerRenderer::render(painter, layer, size.height(), 1000.0);
  painter.end();
  image.setDevicePixelRatio(ratio);
  return image;
}

}  // namespace

// A daily chart of 44 accounts' balances over a quarter: every day shows bars at both
// device-pixel ratios, and the legend that cannot list all accounts ends with "and N more".
TEST(BRChartBarsCtrlTest, ManyAccountsDailyStillShowBarsAndCountTheRestOfTheLegend) {
  constexpr int kAccounts = 44, kDays = 92;
  std::vector<std::vector<double>> rows(kAccounts, std::vector<double>(kDays));
  for (int a = 0; a < kAccounts; ++a)
    for (int d = 0; d < kDays; ++d) rows[a][d] = 40 + (a * 7 + d * 3) % 60;
  auto data = values(rows, 0, 100);
  data->setChartBackgroundCGColor(QColor(Qt::white));
  data->setMaxRowLabelLines(2);
  for (int a = 0; a < kAccounts; ++a) {
    data->setRowLabelStringAtIndex(QStringLiteral("Account %1").arg(a + 1), uint64_t(a));
    data->setColorCGForRow(QColor::fromHsv(a * 360 / kAccounts, 200, 220), uint64_t(a));
  }
  auto layer = charttest::makeChart(3, data, 600, 360);
  auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(layer->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage image = renderAtRatio(*layer, ratio);
    const QRectF plot = ctrl->plotArea();
    const double slot = plot.width() / kDays;
    // Bars of every day, at a height every value reaches (40 of 100).
    int daysWithBars = 0;
    for (int d = 0; d < kDays; ++d) {
      const int px = int((plot.x() + (d + 0.5) * slot) * ratio);
      const int py = image.height() - 1 - int((plot.y() + plot.height() * 0.2) * ratio);
      if (!near(image.pixelColor(px, py), QColor(Qt::white), 30)) ++daysWithBars;
    }
    EXPECT_EQ(daysWithBars, kDays);
    // The legend: the rows that fit, then "and N more" for the others.
    qsizetype shown = 0;
    for (const auto& label : ctrl->rowLabels()) shown += label->layer()->isHidden() ? 0 : 1;
    ASSERT_LT(shown, kAccounts);
    ASSERT_NE(ctrl->moreLabel(), nullptr);
    EXPECT_FALSE(ctrl->moreLabel()->layer()->isHidden());
    EXPECT_EQ(ctrl->moreLabel()->text(), kvp::tr("_CHART_LEGEND_N_MORE").arg(kAccounts - shown));
    EXPECT_LE(ctrl->moreLabel()->frame().right(), 600);
    // Below the plot, not over it.
    EXPECT_LE(ctrl->moreLabel()->frame().bottom(), plot.y());
  }
  // Room for every row: no "and N more".
  data->setMaxRowLabelLines(20);
  layer->layoutContent();
  EXPECT_EQ(ctrl->moreLabel(), nullptr);
  for (const auto& label : ctrl->rowLabels()) EXPECT_FALSE(label->layer()->isHidden());
}

TEST(BRChartBarsCtrlTest, BarPixelsStandOnTheBaseline) {
  // Range −50…150: the baseline lies at a quarter of the plot; 100 rises, −20 hangs down.
  auto data = values({{100, -20}}, -50, 150);
  data->setChartBackgroundCGColor(QColor(Qt::white));
  auto layer = charttest::makeChart(3, data, 400, 300);
  auto* ctrl = dynamic_cast<BRChartBarsCtrl*>(layer->chartCtrl());
  const QRectF plot = ctrl->plotArea();
  const QImage image = charttest::renderLayers(*layer);
  const QColor bar = data->colorForRow(0);
  const double slot = plot.width() / 2;
  const double base = plot.y() + plot.height() / 4;
  const double top = plot.y() + 150.0 / 200.0 * plot.height();
  const double low = plot.y() + 30.0 / 200.0 * plot.height();
  const double x0 = plot.x() + slot / 2, x1 = plot.x() + slot * 1.5;
  EXPECT_TRUE(near(at(image, x0, base + 3), bar, 40));
  EXPECT_TRUE(near(at(image, x0, top - 3), bar, 40));
  EXPECT_FALSE(near(at(image, x0, top + 3), bar, 40));
  EXPECT_TRUE(near(at(image, x1, base - 3), bar, 40));
  EXPECT_TRUE(near(at(image, x1, low + 3), bar, 40));
  EXPECT_FALSE(near(at(image, x1, low - 3), bar, 40));
  EXPECT_FALSE(near(at(image, x1, base + 3), bar, 40));
  // The value axis runs along the plot's left edge in the grid colour.
  // (a 1-unit line on a pixel edge covers two pixels half each).
  const double midY = plot.y() + plot.height() / 2;
  EXPECT_LT(std::min(at(image, plot.x() - 1, midY).red(), at(image, plot.x(), midY).red()), 170);
  EXPECT_EQ(at(image, plot.x() + 3, midY + 3).red(), 255);
  // An all-positive range: a value below it is hidden.
  data->setMinValueToDisplay(100);
  data->setMaxValueToDisplay(200);
  data->setDoubleValueForRowColumn(50, 0, 1);
  data->setDoubleValueForRowColumn(150, 0, 0);
  layer->layoutContent();
  EXPECT_TRUE(ctrl->barObjects()[0][1]->layer()->isHidden());
  EXPECT_NEAR(ctrl->barObjects()[0][0]->frame().height(), ctrl->plotArea().height() / 2, 1e-9);
}

TEST(BRChartLineCtrlTest, LinePassesThroughItsPointsAndSmooths) {
  auto data = values({{0, 100, 50}}, 0, 100);
  data->setChartBackgroundCGColor(QColor(Qt::white));
  auto layer = charttest::makeChart(2, data, 400, 300);
  auto* ctrl = dynamic_cast<BRChartLineCtrl*>(layer->chartCtrl());
  const QRectF plot = ctrl->plotArea();
  const QImage image = charttest::renderLayers(*layer);
  const double cw = plot.width() / 3;
  // The middle point (100) lies at the plot's top edge, half a column in from the middle slot.
  EXPECT_TRUE(
      near(at(image, plot.x() + 1.5 * cw, plot.y() + plot.height() - 2), data->colorForRow(0), 40));
  // Grid line at 50 in the grid-line colour over white.
  const QColor gridOverWhite =
      at(image, plot.x() + 0.3 * cw, std::floor(plot.y() + plot.height() / 2));
  EXPECT_LT(gridOverWhite.red(), 255);
  // Smoothed: flat at the peak, through every point, monotonic between neighbours.
  layer->setSmoothLines(true);
  auto path = ctrl->createLineForRowInRect(0, QRectF(0, 0, 300, 100));
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->elementAt(0).x, 50);
  EXPECT_EQ(path->elementAt(0).y, 0);
  // Second cubic: control points at the peak are level with it.
  EXPECT_DOUBLE_EQ(path->elementAt(2).y, 100);  // 2nd control of segment 1 (T = 0 at the peak)
  EXPECT_DOUBLE_EQ(path->elementAt(4).y, 100);  // 1st control of segment 2
  // Edge cases: one column gives one point; a start column with one column none.
  auto one = values({{5}}, 0, 10);
  auto oneLayer = charttest::makeChart(2, one, 300, 200);
  auto* oneCtrl = dynamic_cast<BRChartLineCtrl*>(oneLayer->chartCtrl());
  EXPECT_EQ(oneCtrl->createLineForRowInRect(0, QRectF(0, 0, 100, 100))->elementCount(), 1);
  one->setFirstColumnIsStartValue(true);
  EXPECT_FALSE(oneCtrl->createLineForRowInRect(0, QRectF(0, 0, 100, 100)).has_value());
  // An empty range removes the lines.
  data->setMaxValueToDisplay(0);
  layer->layoutContent();
  EXPECT_TRUE(ctrl->lineObjects().empty());
}

// A row whose amounts could not be converted has no values: step lines, lines and bars draw
// nothing of it inside the plot (a zero there reads as an exact balance), the other row stays.
TEST(BRChartLineCtrlTest, ARowWithoutValuesDrawsNothingInThePlot) {
  for (const int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    auto data = values({{10, 20, 30, 40}, {0, 0, 0, 0}}, -50, 50);
    data->setChartBackgroundCGColor(QColor(Qt::white));
    data->setColorCGForRow(QColor(0, 0, 255), 0);
    data->setColorCGForRow(QColor(255, 0, 0), 1);
    for (uint64_t column = 0; column < 4; ++column) data->setValueMissingForRowColumn(1, column);
    auto layer = charttest::makeChart(type, data, 400, 300);
    auto* axes = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
    ASSERT_TRUE(axes);
    const QRectF plot = axes->plotArea();
    const QImage image = charttest::renderLayers(*layer);
    int own = 0, missing = 0;
    for (double y = plot.top() + 1; y < plot.bottom() - 1; ++y)
      for (double x = plot.left() + 1; x < plot.right() - 1; ++x) {
        const QColor seen = at(image, x, y);
        if (near(seen, QColor(0, 0, 255), 60)) ++own;
        if (near(seen, QColor(255, 0, 0), 60)) ++missing;
      }
    EXPECT_GT(own, 20) << "the row with values is drawn";
    EXPECT_EQ(missing, 0) << "the row without values draws nothing";
  }
}

// The start and end values lie half a column outside the plot: the line runs to the plot's left
// and right edges and no further (over the value labels or past the last column), on screen and
// on paper, while a line along the top of the range keeps its full width.
TEST(BRChartLineCtrlTest, LinesStayInsideThePlotBetweenItsLeftAndRightEdges) {
  for (const int type : {1, 2}) {
    SCOPED_TRACE(type);
    auto data = values({{20, 80, 30, 70, 100, 90}}, 0, 100);
    data->setChartBackgroundCGColor(QColor(Qt::white));
    data->setColorCGForRow(QColor(0, 0, 255), 0);
    data->setFirstColumnIsStartValue(true);
    data->setLastColumnIsEndValue(true);
    auto layer = charttest::makeChart(type, data, 400, 300);
    auto* axes = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
    ASSERT_TRUE(axes);
    const QRectF plot = axes->plotArea();
    for (const bool print : {false, true}) {
      SCOPED_TRACE(print);
      const QImage image = print ? charttest::renderPrint(*layer) : charttest::renderLayers(*layer);
      int inside = 0, outside = 0, top = 0;
      for (double y = 1; y < 299; ++y)
        for (double x = 1; x < 399; ++x) {
          const QColor seen = at(image, x, y);
          // Blue enough to be the line's stroke or its antialiased edge.
          if (seen.blue() < 200 || seen.red() > 170) continue;
          if (x < plot.left() - 1 || x > plot.right() + 1)
            ++outside;
          else
            ++inside;
          if (y >= plot.bottom()) ++top;
        }
      EXPECT_GT(inside, 100);
      EXPECT_EQ(outside, 0) << "plot " << plot.left() << " to " << plot.right();
      if (!print) EXPECT_GT(top, 0) << "the line at the top of the range is not cut off";
    }
  }
}

TEST(BRChartLineCtrlTest, AMissingValueBreaksTheLineAndStaysOutOfTheRange) {
  auto data = values({{10, 20, 30, 40, 50}, {0, 0, 0, 0, 0}}, 0, 100);
  data->setValueMissingForRowColumn(0, 2);
  for (uint64_t column = 0; column < 5; ++column) data->setValueMissingForRowColumn(1, column);
  auto layer = charttest::makeChart(2, data, 400, 300);
  auto* ctrl = dynamic_cast<BRChartLineCtrl*>(layer->chartCtrl());
  ASSERT_TRUE(ctrl);
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    layer->setSmoothLines(smooth);
    const std::optional<QPainterPath> line =
        ctrl->createLineForRowInRect(0, QRectF(0, 0, 500, 100));
    ASSERT_TRUE(line.has_value());
    // Two pieces: the columns before the gap and those after it.
    int moves = 0;
    for (int i = 0; i < line->elementCount(); ++i) moves += line->elementAt(i).isMoveTo() ? 1 : 0;
    EXPECT_EQ(moves, 2);
    const std::optional<QPainterPath> none =
        ctrl->createLineForRowInRect(1, QRectF(0, 0, 500, 100));
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->elementCount(), 0);
  }
  // The automatic range is that of the values there are: no zero from the empty row.
  data->setUseAutoMinMaxValues(true);
  data->updateAutomaticMinMaxValues();
  EXPECT_GT(data->minValueToDisplay(), 5);
  EXPECT_LT(data->maxValueToDisplay(), 55);
  // A value set later fills the cell again.
  data->setDoubleValueForRowColumn(25, 0, 2);
  EXPECT_FALSE(data->isValueMissingAtRowColumn(0, 2));
  EXPECT_TRUE(data->isValueMissingAtRowColumn(1, 2));
}

// A pie's ground is white unless its data names a plot colour (a pane on a dark theme does).
TEST(BRChartPieCtrlTest, TheGroundTakesTheDataPlotColour) {
  for (const QColor& ground : {QColor(), QColor(30, 30, 30)}) {
    auto data = values({{1}, {3}}, 0, 1);
    if (ground.isValid()) data->setChartBackgroundCGColor(ground);
    auto layer = charttest::makeChart(4, data, 300, 300);
    const QImage image = charttest::renderLayers(*layer);
    // A corner of the square the pie stands in, outside the pie.
    EXPECT_TRUE(near(at(image, 4, 6), ground.isValid() ? ground : QColor(Qt::white), 4))
        << at(image, 4, 6).name().toStdString();
  }
}

TEST(BRChartPieCtrlTest, SliceColoursAtMidAngles) {
  auto data = values({{1}, {3}}, 0, 1);
  auto layer = charttest::makeChart(4, data, 300, 300);
  auto* ctrl = dynamic_cast<BRChartPieCtrl*>(layer->chartCtrl());
  ASSERT_EQ(ctrl->pieParts().size(), 2u);
  EXPECT_NEAR(ctrl->pieParts()[0]->endAngle(), 0, 1e-6);              // three o'clock
  EXPECT_NEAR(ctrl->pieParts()[1]->endAngle(), -3 * M_PI / 2, 1e-6);  // round to twelve
  EXPECT_EQ(ctrl->borderLines().size(), 2u);
  EXPECT_EQ(ctrl->missingBorderObject(), nullptr);
  const QRectF P = ctrl->pieParts()[0]->layer()->frame();
  const QPointF c = P.center();
  const double r = P.width() / 4;
  const QImage image = charttest::renderLayersAfter(*layer, 10);
  auto hueAt = [&](double angle) {
    return at(image, c.x() + r * std::cos(angle), c.y() + r * std::sin(angle)).hueF();
  };
  EXPECT_NEAR(hueAt(M_PI / 4), data->colorForRow(0).hueF(), 0.05);
  EXPECT_NEAR(hueAt(M_PI), data->colorForRow(1).hueF(), 0.05);
  // Values 1 and 1 with target 4: half filled, the left half dashed, one separator.
  auto half = values({{1}, {1}}, 0, 1);
  half->setTargetValue(4);
  auto halfLayer = charttest::makeChart(4, half, 300, 300);
  auto* halfCtrl = dynamic_cast<BRChartPieCtrl*>(halfLayer->chartCtrl());
  EXPECT_NEAR(halfCtrl->pieParts()[1]->endAngle(), -M_PI / 2, 1e-6);
  EXPECT_EQ(halfCtrl->borderLines().size(), 1u);
  ASSERT_NE(halfCtrl->missingBorderObject(), nullptr);
  const QImage halfImage = charttest::renderLayersAfter(*halfLayer, 10);
  const QRectF HP = halfCtrl->pieParts()[0]->layer()->frame();
  EXPECT_TRUE(near(at(halfImage, HP.center().x() - HP.width() / 4, HP.center().y()), Qt::white, 2));
  // All zero and no target: no outline, the dashed outline is the whole circle.
  auto zero = values({{0}, {0}}, 0, 1);
  auto zeroLayer = charttest::makeChart(4, zero, 300, 300);
  auto* zeroCtrl = dynamic_cast<BRChartPieCtrl*>(zeroLayer->chartCtrl());
  EXPECT_EQ(zeroCtrl->borderObject(), nullptr);
  ASSERT_NE(zeroCtrl->missingBorderObject(), nullptr);
  // Too small for a pie: everything removed.
  auto tiny = charttest::makeChart(4, values({{1}}, 0, 1), 2, 300);
  EXPECT_TRUE(dynamic_cast<BRChartPieCtrl*>(tiny->chartCtrl())->pieParts().empty());
}

TEST(BRChartPieCtrlTest, SlicesAnimateOverThirtyThreeKeyframes) {
  auto data = values({{1}, {1}}, 0, 1);
  auto layer = charttest::makeChart(4, data, 300, 300);
  auto* ctrl = dynamic_cast<BRChartPieCtrl*>(layer->chartCtrl());
  auto& mask = ctrl->pieParts()[0]->shapeLayer();
  const auto animations = mask.animations();
  ASSERT_EQ(animations.size(), 1u);
  const auto* keyframes = dynamic_cast<const kvp::KeyframeAnimation*>(animations[0]);
  ASSERT_NE(keyframes, nullptr);
  EXPECT_EQ(keyframes->values.size(), 33u);
  EXPECT_DOUBLE_EQ(keyframes->duration, 0.75);
  // At 0 the new slice is empty (twelve to twelve); at the end it is the model's half.
  const QRectF startBox =
      std::get<QPainterPath>(mask.presentationValue(QStringLiteral("path"), 0)).boundingRect();
  EXPECT_LT(startBox.width(), 2.0);
  const QPainterPath end =
      std::get<QPainterPath>(mask.presentationValue(QStringLiteral("path"), 0.75));
  EXPECT_EQ(end, mask.path());
  EXPECT_FALSE(mask.hasRunningAnimations(0.75));
}

TEST(BRChartShapeObjectTest, ActionsAndPrinting) {
  BRChartBaseShapeObject shape;
  shape.setZoomfactor(2);
  EXPECT_EQ(shape.shapeLayer().lineWidth(), 5);
  QPainterPath first;
  first.addRect(0, 0, 16, 16);
  // A new layer has nothing shown to move from: it takes its first path at once.
  shape.setPath(first);
  EXPECT_TRUE(shape.shapeLayer().animations().empty());
  shape.shapeLayer().settle();
  shape.setPath(QPainterPath());
  shape.setPath(first);
  const kvp::Animation* action = shape.shapeLayer().animationForKey(QStringLiteral("path"));
  ASSERT_NE(action, nullptr);
  EXPECT_DOUBLE_EQ(action->duration, 0.2);
  shape.shapeLayer().removeAllAnimations();
  {
    kvp::Transaction off(true);
    shape.setPath(QPainterPath());
  }
  EXPECT_TRUE(shape.shapeLayer().animations().empty());
  shape.setAnimated(false);
  shape.setPath(first);
  EXPECT_TRUE(shape.shapeLayer().animations().empty());
  // Printing fills, then strokes; a hidden layer prints nothing.
  shape.setFrame(QRectF(10, 10, 20, 20));
  shape.setFillColor(Qt::blue);
  shape.setColor(Qt::red);
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.translate(0, 40);
    painter.scale(1, -1);
    shape.drawForPrintingInContext(painter);
  }
  EXPECT_TRUE(near(at(image, 18, 18), Qt::blue, 0));
  EXPECT_TRUE(near(at(image, 10, 10), Qt::red, 60));
  shape.layer()->setHidden(true);
  QImage blank(40, 40, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::white);
  {
    QPainter painter(&blank);
    shape.drawForPrintingInContext(painter);
  }
  EXPECT_TRUE(near(blank.pixelColor(18, 21), Qt::white, 0));
}

TEST(BRChartStringObjectTest, SizesAndCaches) {
  BRChartStringObject empty;
  EXPECT_EQ(empty.neededSize(), QSizeF(0, 0));
  BRChartStringObject two;
  two.setFont(kvp::FontTable::systemFont(12));
  two.setText(QStringLiteral("a\nb"));
  const kvp::Typesetter setter(QStringLiteral("a"), kvp::FontTable::systemFont(12));
  const auto line = setter.lineAt(0, 1);
  EXPECT_EQ(two.neededSize().height(),
            std::ceil(static_cast<float>(2 * (line.ascent + line.descent + line.leading) + 2)));
  const QSizeF size = two.neededSize();
  two.setText(QStringLiteral("a\nb"));
  EXPECT_EQ(two.neededSize(), size);
  two.setZoomfactor(2);
  EXPECT_EQ(two.attributesFont().pixelSize(), 24);
  BRChartStringObject unset;
  unset.setZoomfactor(2);
  EXPECT_EQ(unset.attributesFont().pixelSize(), 24);
  // Indentation: the first line broken for width − 10 and counting 10 more.
  const kvp::Typesetter words(QStringLiteral("aaa bbb ccc ddd"), kvp::FontTable::systemFont(12));
  const QSizeF plain = BRChartStringObject::sizeOfAttributedStringForWidth(words, 1e9, 0);
  const QSizeF indented = BRChartStringObject::sizeOfAttributedStringForWidth(words, 1e9, 10);
  EXPECT_DOUBLE_EQ(indented.width(), plain.width() + 10);
  // A blank line counts width 0 but its full height.
  const kvp::Typesetter blank(QStringLiteral("   "), kvp::FontTable::systemFont(12));
  const QSizeF blankSize = BRChartStringObject::sizeOfAttributedStringForWidth(blank, 1e9, 0);
  EXPECT_EQ(blankSize.width(), 0);
  EXPECT_GT(blankSize.height(), 10);
}

TEST(BRChartRowLabelCtrlTest, LegendLinesAndHiddenRows) {
  auto data = values({{1}, {2}, {3}}, 0, 10);
  data->setMaxRowLabelLines(1);
  data->setRowLabelStringAtIndex(QStringLiteral("First"), 0);
  data->setRowLabelStringAtIndex(QStringLiteral("Second"), 2);  // row 1 has no label
  auto layer = charttest::makeChart(4, data, 400, 300);
  auto* ctrl = dynamic_cast<BRChartRowLabelCtrl*>(layer->chartCtrl());
  ASSERT_EQ(ctrl->rowLabels().size(), 3u);
  EXPECT_FALSE(ctrl->rowLabels()[0]->layer()->isHidden());
  EXPECT_TRUE(ctrl->rowLabels()[1]->layer()->isHidden());
  EXPECT_FALSE(ctrl->rowLabels()[2]->layer()->isHidden());
  // The hidden row leaves no gap: 10 between the first text and the second mark.
  const double gap = ctrl->rowSymbols()[2]->frame().x() - ctrl->rowLabels()[0]->frame().right();
  EXPECT_DOUBLE_EQ(gap, 10);
  // Centred: equal room left and right (within rounding).
  const double left = ctrl->rowSymbols()[0]->frame().x();
  const double right = 400 - ctrl->rowLabels()[2]->frame().right();
  EXPECT_LE(std::fabs(left - right), 1.0);
  // Fixed widths.
  data->setMaxRowLabelWidth(80);
  data->setUseFixRowLabelsDistance(true);
  layer->layoutContent();
  EXPECT_EQ(ctrl->rowLabels()[0]->frame().width(), 80);
  // No legend at all.
  data->setMaxRowLabelLines(0);
  layer->layoutContent();
  EXPECT_TRUE(ctrl->rowLabels().empty());
  EXPECT_EQ(ctrl->contentRect().height(), 300);
}

// The longest label width shortens a label only where the line has no room for all of it: a
// long name alone on a wide chart is written out, and still shortened where it would not fit.
TEST(BRChartRowLabelCtrlTest, LongLabelIsShortenedOnlyWhereTheLineLacksRoom) {
  auto data = values({{1}, {2}}, 0, 10);
  data->setMaxRowLabelLines(1);
  data->setMaxRowLabelWidth(80);
  const QString longName = QStringLiteral("Transactions without a category\n12.00");
  data->setRowLabelStringAtIndex(longName, 0);
  data->setRowLabelStringAtIndex(QStringLiteral("Food\n3.00"), 1);
  auto layer = charttest::makeChart(5, data, 500, 200);
  auto* ctrl = dynamic_cast<BRChartRowLabelCtrl*>(layer->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->rowLabels().size(), 2u);
  const double needed = std::ceil(ctrl->rowLabels()[0]->neededSize().width());
  ASSERT_GT(needed, 80);
  EXPECT_EQ(ctrl->rowLabels()[0]->frame().width(), needed);
  EXPECT_FALSE(ctrl->rowLabels()[1]->layer()->isHidden());
  EXPECT_LE(ctrl->rowLabels()[1]->frame().right(), 500);
  // Too narrow a chart for the whole name: shortened to the longest label width as before.
  auto narrow = charttest::makeChart(5, data, 120, 200);
  auto* small = dynamic_cast<BRChartRowLabelCtrl*>(narrow->chartCtrl());
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->rowLabels()[0]->frame().width(), 80);
}

TEST(BRChartFilledBarCtrlTest, SegmentsAndTargetMarker) {
  auto data = values({{30}, {20}}, 0, 1);
  auto layer = charttest::makeChart(5, data, 402, 100);
  auto* ctrl = dynamic_cast<BRChartFilledBarCtrl*>(layer->chartCtrl());
  const double W = ctrl->barBackground().frame().width();
  EXPECT_DOUBLE_EQ(ctrl->barObjects()[0]->frame().width(), W * 3 / 5);
  EXPECT_FALSE(ctrl->barBorderObjects()[0]->layer()->isHidden());
  EXPECT_EQ(ctrl->overflowIndicator(), nullptr);
  data->setTargetValue(100);
  layer->layoutContent();
  EXPECT_DOUBLE_EQ(ctrl->barObjects()[0]->frame().width(), W * 0.3);
  const QImage image = charttest::renderLayers(*layer);
  const QRectF B = ctrl->barBackground().frame();
  EXPECT_TRUE(near(at(image, B.x() + W * 0.15, B.center().y()), data->colorForRow(0), 30));
  const QColor rest = at(image, B.x() + W * 0.9, B.center().y());
  EXPECT_TRUE(near(rest, QColor::fromRgbF(0.77f, 0.77f, 0.77f), 30)) << rest.name().toStdString();
  data->setDoubleValueForRowColumn(80, 0, 0);
  data->setDoubleValueForRowColumn(40, 1, 0);
  layer->layoutContent();
  ASSERT_NE(ctrl->overflowIndicator(), nullptr);
  const QRectF marker = ctrl->overflowIndicator()->path().boundingRect();
  EXPECT_NEAR(marker.center().x(), W * 5 / 6, 0.5);
  EXPECT_EQ(ctrl->overflowIndicator()->frame().height(), 31);
  const QImage over = charttest::renderLayersAfter(*layer, 10);  // after the 0.2 s path action
  const QColor tip = at(over, B.x() + W * 5 / 6, B.y() + B.height() + 2);
  EXPECT_TRUE(near(tip, QColor::fromRgbF(0.58f, 0.11f, 0.05f), 40)) << tip.name().toStdString();
}

TEST(BRChartMainLayerTest, ChartTypesAndForwarding) {
  BRChartMainLayer layer;
  layer.setFrame(QRectF(0, 0, 300, 200));
  auto data = values({{1}}, 0, 1);
  data->setBorderLeft(10);
  data->setBorderRight(20);
  data->setBorderTop(5);
  layer.setDataSource(data);
  layer.setZoomfactor(2);
  layer.layoutContent();
  EXPECT_EQ(layer.chartCtrl()->contentRect(), QRectF(20, 10, 240, 190));
  layer.setChartType(7);
  EXPECT_EQ(layer.zoomfactor(), 1.0);
  EXPECT_EQ(layer.minLabelDistance(), 8.0);
  layer.layoutContent();
  layer.setChartType(2);
  EXPECT_EQ(layer.dataSource(), nullptr);
  layer.setDataSource(data);
  layer.setZoomfactor(3);
  layer.setChartType(3);
  EXPECT_EQ(layer.dataSource(), data);
  EXPECT_EQ(layer.zoomfactor(), 1.0);
  layer.setZoomfactor(0);
  EXPECT_EQ(layer.zoomfactor(), 1.0);
  // A new contents scale reaches the objects and lays out again.
  layer.setChartContentsScale(2);
  auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer.chartCtrl());
  EXPECT_EQ(ctrl->valueLabels().front()->contentsScale(), 2);
}

// An automatic value range of a bar chart reaches 0, so that bars stand on the axis base; line
// charts and ranges the data source is given keep theirs.
TEST(BRChartAxisCtrlTest, AutomaticBarRangesReachZero) {
  const struct {
    const char* name;
    int type;
    std::vector<double> row;
    bool automatic;
    double min, max;  // the range shown
  } cases[] = {
      {"a lone bar", 3, {950}, true, 0, 1056},
      {"bars far above 0", 3, {100, 950}, true, 0, 950 + 850 * 0.03},
      {"bars below 0", 3, {-300, -50}, true, -300 - 250 * 0.03, 0},
      {"bars across 0", 3, {-100, 100}, true, -106, 106},
      {"a range given", 3, {950}, false, 500, 1000},
      {"a line", 2, {950}, true, 844, 1056},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = values({c.row}, 500, 1000);
    data->setUseAutoMinMaxValues(c.automatic);
    auto layer = charttest::makeChart(c.type, data, 400, 300);
    auto* ctrl = dynamic_cast<BRChartAxisCtrl*>(layer->chartCtrl());
    ASSERT_NE(ctrl, nullptr);
    EXPECT_NEAR(ctrl->minValue(), c.min, 1e-9);
    EXPECT_NEAR(ctrl->maxValue(), c.max, 1e-9);
  }
  // The lone bar reaches from the plot's bottom edge up to its value.
  auto data = values({{950}}, 0, 0);
  data->setUseAutoMinMaxValues(true);
  auto layer = charttest::makeChart(3, data, 400, 300);
  auto* bars = dynamic_cast<BRChartBarsCtrl*>(layer->chartCtrl());
  ASSERT_NE(bars, nullptr);
  const QRectF plot = bars->plotArea();
  const QRectF bar = bars->barObjects()[0][0]->frame();
  EXPECT_NEAR(bar.y(), plot.y(), 1e-9);
  EXPECT_NEAR(bar.height(), 950.0 / 1056.0 * plot.height(), 1e-6);
  EXPECT_EQ(bars->valueLabels().front()->text(), QStringLiteral("0.00"));
}

// A line added to a chart on screen shows at once; the lines already there move to their new
// places with the 0.2 s action.
TEST(BRChartLineCtrlTest, ALineAddedLaterIsNotAnimatedIn) {
  auto data = values({{10, 40, 20}}, 0, 100);
  auto layer = charttest::makeChart(2, data, 400, 300);
  auto* ctrl = dynamic_cast<BRChartLineCtrl*>(layer->chartCtrl());
  ASSERT_NE(ctrl, nullptr);
  ASSERT_EQ(ctrl->lineObjects().size(), 1u);
  layer->setDataSource(values({{30, 60, 10}, {50, 50, 90}}, 0, 100));
  layer->layoutContent();
  ASSERT_EQ(ctrl->lineObjects().size(), 2u);
  EXPECT_NE(ctrl->lineObjects()[0]->shapeLayer().animationForKey(QStringLiteral("path")), nullptr);
  kvp::Layer& added = ctrl->lineObjects()[1]->shapeLayer();
  EXPECT_TRUE(added.animations().empty());
  const QPainterPath shown =
      std::get<QPainterPath>(added.presentationValue(QStringLiteral("path"), 0));
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown, ctrl->lineObjects()[1]->path());
  // A value line the new range brings slides in with its explicit animation, not the implicit
  // one from nowhere.
  layer->setDataSource(values({{30, 60, 10}, {50, 50, 90}}, 0, 200));
  layer->layoutContent();
  for (const auto& line : ctrl->valueLines()) {
    const kvp::Animation* bounds = line->layer()->animationForKey(QStringLiteral("bounds"));
    if (!bounds) continue;
    const auto* basic = dynamic_cast<const kvp::BasicAnimation*>(bounds);
    ASSERT_NE(basic, nullptr);
    EXPECT_FALSE(std::get<QRectF>(basic->fromValue).isEmpty());
  }
}

// Bars made after the same seed take the same texture shifts, so two runs draw alike.
TEST(BRChartBarObjectTest, TextureOffsetsRepeatFromTheSameSeed) {
  const auto takeThree = [] {
    std::vector<QPointF> offsets;
    for (int i = 0; i < 3; ++i) offsets.push_back(BRChartBarObject().textureOffset());
    return offsets;
  };
  BRChartBarObject::repeatTextureOffsetsFromSeed(3);
  const std::vector<QPointF> first = takeThree();
  BRChartBarObject::repeatTextureOffsetsFromSeed(3);
  EXPECT_EQ(takeThree(), first);
  BRChartBarObject::repeatTextureOffsetsFromSeed(std::nullopt);
  EXPECT_NE(takeThree(), first);
  for (const QPointF& offset : first) {
    EXPECT_GE(offset.x(), 0);
    EXPECT_LT(offset.y(), 1);
  }
}
