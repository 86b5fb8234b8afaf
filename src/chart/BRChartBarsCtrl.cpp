/*
 * Places one bar per data row and shown column over the axis layout. The axis layout must run
 * first, because the plot area and value range that the bar positions use are read after it. Bars
 * are kept by row and slot and reused at the next layout; surplus ones are destroyed, which takes
 * their layers out of the tree.
 */
#include "BRChartBarsCtrl.h"

#include "BRChartBarObject.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "Layer.h"

#include <algorithm>

BRChartBarsCtrl::BRChartBarsCtrl(BRChartMainLayer* mainLayer) : BRChartAxisCtrl(mainLayer) {}

BRChartBarsCtrl::~BRChartBarsCtrl() = default;

void BRChartBarsCtrl::updateLayout() {
  BRChartAxisCtrl::updateLayout();
  if (!dataSource_) return;
  const QRectF plot = plotArea();
  uint64_t n = dataSource_->rows();
  // An empty range would leave nothing to divide by in M - m; with n at 0 the resize below drops
  // all bars.
  if (plot.width() <= 0 || plot.height() <= 0 || minValue() >= maxValue()) n = 0;
  for (uint64_t row = 0; row < n; ++row) updateBarsForRow(row);
  if (barObjects_.size() > n) barObjects_.resize(n);
}

void BRChartBarsCtrl::updateBarsForRow(uint64_t row) {
  if (row == barObjects_.size()) barObjects_.emplace_back();
  Q_ASSERT_X(row < barObjects_.size(), "updateBarsForRow", "barsForRowArray != nil");
  if (row >= barObjects_.size()) return;
  updateBarsForRowInRectContentArray(row, plotArea(), barObjects_[row]);
}

void BRChartBarsCtrl::updateBarsForRowInRectContentArray(
    uint64_t k, const QRectF& rect, std::vector<std::unique_ptr<BRChartBarObject>>& bars) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const uint64_t r = dataSource_->rows(), c = dataSource_->columns();
  const double m = minValue(), M = maxValue();
  if (r == 0 || c == 0) {
    bars.clear();
    return;
  }
  // Height of the value 0: with m = -50, M = 150, y = 0 and h = 200 it is 50; with m = 20 it
  // clamps to the bottom edge.
  const double u = std::clamp(y - m / (M - m) * h, y, y + h);
  const double p = 1.0 / (mainLayer_ ? mainLayer_->contentsScale() : 1.0);
  const bool first = dataSource_->firstColumnIsStartValue();
  // Signed, so that one column with both flags set gives -1 and clears the bars instead of
  // wrapping round.
  const int64_t s =
      static_cast<int64_t>(c) - (first ? 1 : 0) - (dataSource_->lastColumnIsEndValue() ? 1 : 0);
  if (s <= 0) {
    bars.clear();
    return;
  }
  const double sw = w / static_cast<double>(s);
  const double rows = static_cast<double>(r);
  double b = (sw - 20) / rows;
  double g = 10;
  // Narrows the gap between groups by one device pixel at a time until it is no wider than a bar
  // or falls below two pixels. With sw = 60, four rows and p = 1, G stops at 12 with b = 12 and g
  // = 6.
  if (b < 20 && 2 * p <= 20) {
    double G = 20;
    while (G > b && G >= 2 * p) {
      G -= p;
      b = (sw - G) / rows;
    }
    g = G / 2;
  }
  if (b < p) {
    // Many rows over many columns (a daily chart of many accounts): every bar still gets one
    // device pixel, the column's group centred on its slot, rather than no bar at all.
    b = p;
    // g may be negative: 40 rows in a slot of 30 with p = 1 give -5.
    g = (sw - b * rows) / 2;
  }
  for (int64_t i = 0; i < s; ++i) {
    const uint64_t j = static_cast<uint64_t>(i) + (first ? 1 : 0);
    if (bars.size() <= static_cast<size_t>(i)) {
      auto bar = std::make_unique<BRChartBarObject>();
      bar->layer()->setZPosition(10);
      bar->setContentsScale(mainLayer_ ? mainLayer_->contentsScale() : 1.0);
      if (mainLayer_) mainLayer_->addSublayer(bar->layer());
      bars.push_back(std::move(bar));
    }
    BRChartBarObject& bar = *bars[static_cast<size_t>(i)];
    bar.setColor(dataSource_->useColumnColors() ? dataSource_->colorForColumn(j)
                                                : dataSource_->colorForRow(k));
    const double v = dataSource_->valueToDrawAtRowColumn(k, j);
    const double t = std::clamp((v - m) / (M - m) * h + y, y, y + h);
    if (dataSource_->isValueMissingAtRowColumn(k, j) || (t <= y && u <= y) ||
        (t >= y + h && u >= y + h)) {
      bar.layer()->setHidden(true);
      continue;
    }
    bar.layer()->setHidden(false);
    // A group wider than its slot stays within the plot at the first and last columns.
    const double left = std::clamp(x + static_cast<double>(i) * sw + g + static_cast<double>(k) * b,
                                   x, x + std::max(0.0, w - b));
    // A negative value puts t below u; normalized() turns the negative height into a valid
    // rectangle.
    bar.setFrame(QRectF(left, u, b, t - u).normalized());
  }
  if (bars.size() > static_cast<size_t>(s)) bars.resize(static_cast<size_t>(s));
}

void BRChartBarsCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  BRChartAxisCtrl::drawForPDFOrPrintingInContext(context);
  for (auto& row : barObjects_)
    for (auto& bar : row) bar->drawForPrintingInContext(context);
}
