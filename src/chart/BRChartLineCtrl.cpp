/*
 * Builds one path per data row and shows it in a shape object inside a shared clipping layer.
 * updateLayout sizes that layer and calls updateLineForRow for rows 0 upwards; this asks
 * createLineForRowInRect for the path, which in turn gets its points from pointsForRow. The scale
 * comes from the axis controller's minimum and maximum, so the base layout has to run first.
 */
#include "BRChartLineCtrl.h"

#include "BRChartBaseShapeObject.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "Layer.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

// How far the line clip reaches above and below the plot, in points at zoom 1.
constexpr double kClipOverhang = 3;

}  // namespace

BRChartLineCtrl::BRChartLineCtrl(BRChartMainLayer* mainLayer)
    : BRChartAxisCtrl(mainLayer), lineClip_(std::make_shared<kvp::Layer>()) {
  lineClip_->setMasksToBounds(true);
  lineClip_->setZPosition(10);
  if (mainLayer_) mainLayer_->addSublayer(lineClip_);
}

// The main layer holds its own shared reference to the clip layer, so releasing lineClip_ alone
// would leave it in the tree.
BRChartLineCtrl::~BRChartLineCtrl() {
  lineObjects_.clear();
  lineClip_->removeFromSuperlayer();
}

void BRChartLineCtrl::updateLayout() {
  BRChartAxisCtrl::updateLayout();
  if (!dataSource_) return;
  const QRectF plot = plotArea();
  const double overhang = kClipOverhang * zoomfactor_;
  lineClip_->setFrame(plot.adjusted(0, -overhang, 0, overhang));
  uint64_t n = dataSource_->rows();
  // With an empty plot or no value range no lines are kept; pointsForRow divides by maximum minus
  // minimum and relies on this check.
  if (plot.width() <= 0 || plot.height() <= 0 || minValue() >= maxValue()) n = 0;
  for (uint64_t row = 0; row < n; ++row) updateLineForRow(row);
  if (lineObjects_.size() > n) lineObjects_.resize(n);
}

void BRChartLineCtrl::updateLineForRow(uint64_t row) {
  // A new object is made only for the row right after the last one, so rows must come in order
  // without gaps. Any other new row asserts in debug builds and is ignored otherwise.
  if (row == lineObjects_.size()) {
    auto line = std::make_unique<BRChartBaseShapeObject>();
    line->layer()->setZPosition(10);
    lineClip_->addSublayer(line->layer());
    lineObjects_.push_back(std::move(line));
  }
  Q_ASSERT_X(row < lineObjects_.size(), "updateLineForRow", "lineObj != nil");
  if (row >= lineObjects_.size()) return;
  BRChartBaseShapeObject& line = *lineObjects_[row];
  const QRectF plot = plotArea();
  // Shifts the line back by the clip's overhang so that it lines up with the plot: at zoom 2 the
  // clip starts 6 before the plot and the line starts at 6 within it.
  line.setFrame(QRectF(QPointF(0, kClipOverhang * zoomfactor_), plot.size()));
  line.setColor(dataSource_->colorForRow(row));
  line.setZoomfactor(zoomfactor_);
  // A row without a path gets an empty one, which replaces the curve of an earlier layout.
  line.setPath(createLineForRowInRect(row, QRectF(0, 0, plot.width(), plot.height()))
                   .value_or(QPainterPath()));
}

bool BRChartLineCtrl::pointsForRow(uint64_t row, const QRectF& r,
                                   std::vector<std::vector<QPointF>>* runs, double* cw) {
  const uint64_t c = dataSource_->columns();
  if (c == 0) return false;
  // Counts the columns that take up width; start and end values do not. With 5 columns, both flags
  // set and a width of 300, s is 3, the column width 100 and x0 -50, so the points lie at -50, 50,
  // 150, 250 and 350. At least one column must remain, or the width would be divided by zero.
  uint64_t s = c;
  if (dataSource_->firstColumnIsStartValue()) {
    if (c < 2) return false;
    s = c - 1;
  }
  if (dataSource_->lastColumnIsEndValue()) {
    if (s < 2) return false;
    s = s - 1;
  }
  *cw = r.width() / static_cast<double>(s);
  const double x0 = dataSource_->firstColumnIsStartValue() ? r.x() - *cw / 2 : r.x() + *cw / 2;
  const double m = minValue(), M = maxValue();
  runs->clear();
  // Starting as broken makes the first value open a run, so no run is ever empty and pts[0]
  // exists. The values 3, missing, 4, 5 give runs of one and two points; a run of one draws no
  // segment.
  bool broken = true;
  for (uint64_t j = 0; j < c; ++j) {
    if (dataSource_->isValueMissingAtRowColumn(row, j)) {
      broken = true;
      continue;
    }
    if (broken) runs->emplace_back();
    broken = false;
    const double v = dataSource_->valueToDrawAtRowColumn(row, j);
    runs->back().emplace_back(x0 + static_cast<double>(j) * *cw,
                              (v - m) / (M - m) * r.height() + r.y());
  }
  return true;
}

std::optional<QPainterPath> BRChartLineCtrl::createLineForRowInRect(uint64_t row,
                                                                    const QRectF& rect) {
  std::vector<std::vector<QPointF>> runs;
  double cw = 0;
  if (!pointsForRow(row, rect, &runs, &cw)) return std::nullopt;
  QPainterPath path;
  for (const std::vector<QPointF>& pts : runs) {
    path.moveTo(pts[0]);
    if (!smoothLines_) {
      for (size_t j = 1; j < pts.size(); ++j) path.lineTo(pts[j]);
      continue;
    }
    // The tangent rise over 0.3 of a column: flat at peaks, troughs, plateaus and both ends, else
    // the smaller of the two neighbouring rises, so the curve never overshoots.
    auto tangent = [&](size_t j) -> double {
      if (j == 0 || j + 1 >= pts.size()) return 0.0;
      const double prev = pts[j - 1].y(), y = pts[j].y(), next = pts[j + 1].y();
      if ((y >= prev && y >= next) || (y <= prev && y <= next)) return 0.0;
      const double a = 0.3 * (y - prev), b = 0.3 * (next - y);
      // For y values 0, 10, 40 the rises are 3 and 9 and 3 is taken. Falling rises are negative,
      // so for 40, 10, 0 the larger of -9 and -3 is the flatter one.
      return prev <= y ? std::min(a, b) : std::max(a, b);
    };
    for (size_t j = 1; j < pts.size(); ++j) {
      path.cubicTo(QPointF(pts[j - 1].x() + 0.3 * cw, pts[j - 1].y() + tangent(j - 1)),
                   QPointF(pts[j].x() - 0.3 * cw, pts[j].y() - tangent(j)), pts[j]);
    }
  }
  return path;
}

void BRChartLineCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  BRChartAxisCtrl::drawForPDFOrPrintingInContext(context);
  context.save();
  // Line frames are relative to the clip layer, so the context moves to that layer's corner first.
  context.translate(lineClip_->frame().topLeft());
  for (auto& line : lineObjects_) line->drawForPrintingInContext(context);
  context.restore();
}
