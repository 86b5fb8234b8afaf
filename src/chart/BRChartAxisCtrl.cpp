/*
 * Lays out and prints the frame of a chart with a value scale at the left and columns along the
 * bottom. A layout pass cuts strips for captions, titles, labels and markers off the content
 * rectangle, and what remains becomes the plot area. In between, the value range and the free
 * height decide the scale step, which the value labels and markers then share. Objects of the
 * previous pass are taken over by their exact scale value, and new ones slide in from where the
 * old scale would have put them. The steps therefore have to run in the order updateLayout gives
 * them.
 */
#include "BRChartAxisCtrl.h"

#include "BRChartBackgroundColorObject.h"
#include "BRChartDataSource.h"
#include "BRChartLineObject.h"
#include "BRChartMainLayer.h"
#include "BRChartStringObject.h"
#include "BasicAnimation.h"
#include "Decimal.h"
#include "NumberFormatter.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An object of an earlier layout for the scale value, matched exactly: in single precision the
// values of neighbouring labels above some 170,000 fall together, and a label would be reused
// with a neighbour's text.
template <typename T>
std::unique_ptr<T> takeMatching(std::vector<std::unique_ptr<T>>& pool, const kvp::Decimal& value) {
  // A match leaves the pool with its ownership, so one object cannot serve two values. What the
  // caller does not take stays in the pool and is destroyed with it.
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    const QVariant represented = *it ? (*it)->representedObject() : QVariant();
    // The type is compared first because QVariant::value returns a default-constructed Decimal for
    // an unrelated type, which could pass for a real scale value.
    if (represented.metaType() == QMetaType::fromType<kvp::Decimal>() &&
        represented.value<kvp::Decimal>() == value) {
      std::unique_ptr<T> found = std::move(*it);
      pool.erase(it);
      return found;
    }
  }
  return nullptr;
}

// Every how many columns a marker and a label may stand: columns narrower than 4 share them.
// At a column width of 0 the density would be infinite: every column but the first hides.
uint64_t columnDensityForWidth(double cw) {
  if (cw >= 4) return 1;
  const double density = cw > 0 ? std::ceil(4 / cw) : std::numeric_limits<double>::infinity();
  // The bound keeps the conversion to an integer defined. A width of 3 gives 2 and a width of 0.5
  // gives 8; the result is at least 1, so callers can use it as a divisor.
  return density < 1.0e15 ? static_cast<uint64_t>(density) : UINT64_MAX;
}

}  // namespace

// The background and the two axis lines are made here and used without null checks later, unlike
// the captions, which exist just while they have text. Without a main layer the objects are still
// made, but not attached.
BRChartAxisCtrl::BRChartAxisCtrl(BRChartMainLayer* mainLayer) : BRChartRowLabelCtrl(mainLayer) {
  minLabelDistance_ = 8.0;
  chartBackground_ = std::make_unique<BRChartBackgroundColorObject>();
  chartBackground_->setFrame(contentRect_);
  xlineObj_ = std::make_unique<BRChartLineObject>();
  ylineObj_ = std::make_unique<BRChartLineObject>();
  if (mainLayer_) {
    mainLayer_->addSublayer(chartBackground_->layer());
    mainLayer_->addSublayer(xlineObj_->layer());
    mainLayer_->addSublayer(ylineObj_->layer());
  }
}

BRChartAxisCtrl::~BRChartAxisCtrl() = default;

// The rounded rectangle that updateLayout stores near its end; before the first layout it is the
// content rectangle known at construction.
QRectF BRChartAxisCtrl::plotArea() const { return chartBackground_->frame(); }

// Leaves out a first column that holds the start value and a last one that holds the end value: 12
// columns with both give 10. The tests against 2 keep the unsigned count from wrapping below zero.
// A data source must be set.
uint64_t BRChartAxisCtrl::shownColumns() const {
  const uint64_t columns = dataSource_->columns();
  uint64_t n = columns;
  if (dataSource_->firstColumnIsStartValue()) n = columns < 2 ? 0 : n - 1;
  if (dataSource_->lastColumnIsEndValue()) n = n < 2 ? 0 : n - 1;
  return n;
}

// The rectangle shrinks from the top, the right, the bottom and then the left. The scale step
// needs the height left after the top and bottom strips, and the columns need the width left after
// the value labels and markers. Without a data source the earlier layout stays.
void BRChartAxisCtrl::updateLayout() {
  BRChartRowLabelCtrl::updateLayout();
  if (!dataSource_) return;
  double rx = contentRect_.x(), ry = contentRect_.y(), rw = contentRect_.width(),
         rh = contentRect_.height();
  valueLabelHeight_ = calculateLabelHeightWithFont(dataSource_->valuesLineLabelFont());
  columnLabelHeight_ = calculateLabelHeightWithFont(dataSource_->columnsLineLabelFont());
  valueLabelsHeight_ = calculateLabelHeightWithFont(dataSource_->valuesLabelFont());
  columnLabelsHeight_ = calculateLabelHeightWithFont(dataSource_->columnsLabelFont());
  calculateChartTitleSizes();

  const double a = updateLayoutForValuesLine(QRectF(rx, ry, rw, rh));
  // The top strip holds the caption and half a line of its font, but at least the titles and a gap
  // of 4. With a caption of 14, a line of 14 and titles of 30, f is 21 and e is 34: the caption
  // moves down by 13, which keeps its distance of 7 to the plot.
  double f = std::ceil(valueLabelHeight_ * 0.5 + a);
  const double e = titlesSize_.height() + 4;
  if (f < e) {
    if (valuesLineLabel_)
      valuesLineLabel_->setFrame(valuesLineLabel_->frame().translated(0, -(e - f)));
    f = e;
  }
  rh = std::max(0.0, rh - f);
  const double c = updateLayoutForColumnsLine(QRectF(rx, ry, rw, rh));
  rw = std::max(0.0, rw - c);
  // The bottom strip has to hold the taller of the column labels and the columns caption, below
  // markers of full length.
  const double v =
      std::max(columnLabelsHeight_, columnLabelHeight_) + columnMarkerMaxHeight_ * zoomfactor_ + 2;
  ry += v;
  rh -= v;
  calculateLabelDistance(QRectF(rx, ry, rw, rh));
  const double g = updateValueLabels(QRectF(rx, ry, rw, rh));
  rx += g;
  rw = std::max(0.0, rw - g);
  const double k = updateValueMarkers(QRectF(rx, ry, rw, rh));
  rx += k;
  rw = std::max(0.0, rw - k);
  // Labels come before markers, because a marker's length depends on whether its label is shown
  // and the marker pass expects one label object per column.
  updateColumnLabels(QRectF(rx, ry, rw, rh));
  updateColumnMarkers(QRectF(rx, ry, rw, rh));
  // Rounding waits until labels and markers are placed, so their positions are worked out from the
  // fractional rectangle. The background and the axis lines use the rounded one and so meet in the
  // same corner.
  rx = std::round(rx);
  ry = std::round(ry);
  rw = std::max(0.0, std::round(rw));
  rh = std::max(0.0, std::round(rh));
  chartBackground_->setFrame(QRectF(rx, ry, rw, rh));
  if (dataSource_->chartBackgroundCGColor().isValid())
    chartBackground_->setBackgroundColor(dataSource_->chartBackgroundCGColor());
  updateChartTitles(QRectF(rx, ry + rh + 4, rw, titlesSize_.height()));
  const QColor grid = dataSource_->gridCGColor();
  for (auto* line : {xlineObj_.get(), ylineObj_.get()}) {
    line->setColor(grid);
    line->setZoomfactor(zoomfactor_);
  }
  xlineObj_->setStartPoint(QPointF(rx, ry));
  xlineObj_->setEndPoint(QPointF(rx + rw, ry));
  ylineObj_->setStartPoint(QPointF(rx, ry));
  ylineObj_->setEndPoint(QPointF(rx, ry + rh));
  xlineObj_->updateLayout();
  ylineObj_->updateLayout();
}

// Puts the caption at the top left and returns the height it takes, or 0 without a caption, so
// that the plot gets the room back.
double BRChartAxisCtrl::updateLayoutForValuesLine(const QRectF& r) {
  const QString caption = dataSource_->valuesLineLabel();
  if (caption.isEmpty()) {
    valuesLineLabel_.reset();
    return 0;
  }
  if (!valuesLineLabel_) valuesLineLabel_ = newStringObject();
  // Text and font have to be set before the size is asked for. The returned flag saves laying out
  // the string again when nothing about it changed.
  const bool changed = configureString(
      *valuesLineLabel_, caption, dataSource_->valuesLineLabelFont(), dataSource_->gridCGColor());
  const QSizeF size = valuesLineLabel_->neededSize();
  const double aw = std::ceil(static_cast<float>(size.width())),
               ah = std::ceil(static_cast<float>(size.height()));
  valuesLineLabel_->setFrame(
      QRectF(std::round(r.x()), std::round(r.y() + r.height() - ah), aw, ah));
  if (changed) valuesLineLabel_->updateLayout();
  return ah;
}

// Works like the values caption, but at the lower right, and returns the width taken, since this
// caption narrows the plot instead of lowering it.
double BRChartAxisCtrl::updateLayoutForColumnsLine(const QRectF& r) {
  const QString caption = dataSource_->columnsLineLabel();
  if (caption.isEmpty()) {
    columnsLineLabel_.reset();
    return 0;
  }
  if (!columnsLineLabel_) columnsLineLabel_ = newStringObject();
  const bool changed = configureString(
      *columnsLineLabel_, caption, dataSource_->columnsLineLabelFont(), dataSource_->gridCGColor());
  const QSizeF size = columnsLineLabel_->neededSize();
  const double aw = std::ceil(static_cast<float>(size.width())),
               ah = std::ceil(static_cast<float>(size.height()));
  columnsLineLabel_->setFrame(
      QRectF(std::round(r.x() + r.width() - aw), std::round(r.y()), aw, ah));
  if (changed) columnsLineLabel_->updateLayout();
  return aw;
}

// Picks a round step strictly greater than the raw distance, so labels do not come closer than the
// slot height asks. With 15 slots for a range of 1000 the raw distance is 66.7 and the step 100; a
// raw distance of exactly 100 gives 200.
double BRChartAxisCtrl::stepForRawDistance(double d) {
  static const double kSteps[] = {0.01,   0.05,   0.1,     0.2,     0.5,    1,     2,
                                  5,      10,     20,      50,      100,    200,   500,
                                  1000,   2000,   5000,    10000,   20000,  50000, 100000,
                                  200000, 500000, 1000000, 2000000, 5000000};
  if (d >= 5000000) {
    // Beyond the table, g is the next power of ten above d, and the step is a fifth, a half or the
    // whole of it: 12,000,000 gives g = 100,000,000 and a step of 20,000,000, while 5,000,000
    // gives 10,000,000.
    const double g = std::pow(10.0, std::floor(std::log10(d)) + 1);
    if (d < g / 5) return g / 5;
    if (d < g / 2) return g / 2;
    return g;
  }
  for (double step : kSteps)
    if (step > d) return step;
  return 5000000;
}

void BRChartAxisCtrl::calculateLabelDistance(const QRectF& r) {
  // The previous range is kept before it is overwritten, since the label and marker passes start
  // their animations from it.
  oldMaxValue_ = maxValue_;
  oldMinValue_ = minValue_;
  maxValue_ = dataSource_->maxValueToDisplay();
  minValue_ = dataSource_->minValueToDisplay();
  // An automatic range is widened to include zero if the chart asks for it: 40 to 90 becomes 0 to
  // 90, and -30 to -10 becomes -30 to 0. Limits that are not automatic stay as they are.
  if (automaticRangeIncludesZero() && dataSource_->useAutoMinMaxValues()) {
    minValue_ = std::min(minValue_, 0.0);
    maxValue_ = std::max(maxValue_, 0.0);
  }
  // The flag turns true after the last check. An early return leaves step and start values of an
  // earlier layout behind, and the flag keeps the later passes from using them.
  scaleValid_ = false;
  // No labels unless the slot count is positive and finite: a zero or negative distance would
  // make the step list cover the range in steps of 0.01.
  const double slotCount = std::fabs(r.height()) / (valueLabelsHeight_ + minLabelDistance_);
  if (!(slotCount > 0) || !std::isfinite(slotCount)) return;
  const double d = (maxValue_ - minValue_) / slotCount;
  if (!std::isfinite(d)) return;
  valueLabelDistance_ = stepForRawDistance(d);
  // The start index is a 32-bit integer; a range where it would not fit gets no labels instead
  // of an undefined conversion. It is computed in double precision: in single precision the
  // index of a cent step above some 170,000 moves by several steps, and the scale began below
  // the plot.
  const double index = std::ceil(minValue_ / valueLabelDistance_);
  if (!std::isfinite(index) || std::fabs(index) >= 2147483648.0) return;
  // The index counts steps from zero and is rounded up, so the scale begins at the first multiple
  // inside the range: a minimum of -130 with step 50 gives index -2 and start value -100.
  valueLabelStartIndex_ = static_cast<int32_t>(index);
  valueLabelStartValue_ = valueLabelStartIndex_ * valueLabelDistance_;
  scaleValid_ = true;
}

// Gives the value of the k-th label as a key that is equal across layouts with different start
// values. In binary, 3 * 0.1 is 0.30000000000000004 and might miss its match; the decimal product
// is exactly 0.3.
kvp::Decimal BRChartAxisCtrl::exactScaleValue(int64_t k) const {
  // The steps are short decimals (0.05, 20, 5000000, powers of ten): 15 digits give them exactly.
  const kvp::Decimal step = kvp::Decimal::fromString(QString::number(valueLabelDistance_, 'g', 15));
  // The start index is widened before the addition, so adding k cannot overflow 32 bits.
  return kvp::Decimal(static_cast<long long>(valueLabelStartIndex_) + k).multiplyingBy(step);
}

// Places the labels in one pass, aligns them to the right once the widest is known, and then
// animates the new ones. Returns the width used plus a gap of 2, which remains even without a
// scale.
double BRChartAxisCtrl::updateValueLabels(const QRectF& r) {
  std::vector<std::unique_ptr<BRChartStringObject>> old = std::move(valueLabels_);
  valueLabels_.clear();
  const QFont font = dataSource_->valuesLabelFont();
  const QColor color = dataSource_->gridCGColor();
  const auto formatter = dataSource_->numberFormatter();
  // The old range must not be empty, as the animation divides by it, and an unchanged range gives
  // nothing to animate.
  const bool animate =
      oldMaxValue_ > oldMinValue_ && (oldMaxValue_ != maxValue_ || oldMinValue_ != minValue_);
  std::vector<size_t> entering;
  double M = 0;
  if (scaleValid_ && maxValue_ > minValue_ && maxValue_ >= valueLabelStartValue_) {
    for (int64_t k = 0;; ++k) {
      // Computed from k instead of adding the step repeatedly, so rounding errors do not build up
      // along the scale.
      const double v = static_cast<double>(k) * valueLabelDistance_ + valueLabelStartValue_;
      if (v > maxValue_) break;
      const kvp::Decimal exact = exactScaleValue(k);
      std::unique_ptr<BRChartStringObject> label = takeMatching(old, exact);
      if (!label) {
        label = newStringObject();
        QString text;
        if (formatter)
          text = formatter->stringForObjectValue(QVariant::fromValue(exact));
        else
          text = QString::asprintf("%.2f", v);
        label->setText(text);
        label->setRepresentedObject(QVariant::fromValue(exact));
        // This is the index the label gets when it is appended further down.
        if (animate) entering.push_back(valueLabels_.size());
      }
      if (configureString(*label, label->text(), font, color)) label->updateLayout();
      const QSizeF size = label->neededSize();
      const double lw = std::ceil(static_cast<float>(size.width())),
                   lh = std::ceil(static_cast<float>(size.height()));
      M = std::max(M, lw);
      // The label is centred on its value's height: in a range of 0 to 200 over a height of 300,
      // the value 50 lies 75 above the lower edge.
      label->setFrame(QRectF(
          r.x(),
          std::round(r.y() + (v - minValue_) / (maxValue_ - minValue_) * r.height() - lh * 0.5), lw,
          lh));
      valueLabels_.push_back(std::move(label));
    }
  }
  // Labels still in the pool have values that left the scale.
  old.clear();
  for (auto& label : valueLabels_) {
    QRectF f = label->frame();
    f.moveLeft(std::round(r.x() + M - f.width()));
    label->setFrame(f);
  }
  // Runs after the alignment, because the target is read from the layer's final position. Going
  // from 0–100 to 0–200 over a height of 300, a new label for 150 starts at 450, above the plot,
  // and slides down to 225.
  for (size_t index : entering) {
    BRChartStringObject& label = *valueLabels_[index];
    const double v = label.representedObject().toFloat();
    const QRectF f = label.frame();
    const QPointF to = label.layer()->position();
    const double y =
        r.y() + (v - oldMinValue_) / (oldMaxValue_ - oldMinValue_) * r.height() - f.height() * 0.5;
    auto position = std::make_unique<kvp::BasicAnimation>(QStringLiteral("position"));
    // A layer's position is that of its anchor point, so the anchor's share of the height is added
    // to the lower edge.
    position->fromValue = QPointF(to.x(), y + label.layer()->anchorPoint().y() * f.height());
    position->toValue = to;
    label.layer()->addAnimation(std::move(position), QStringLiteral("position"));
    auto opacity = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"));
    opacity->fromValue = 0.0;
    opacity->toValue = 1.0;
    label.layer()->addAnimation(std::move(opacity), QStringLiteral("opacity"));
  }
  return M + 2;
}

// Builds a short marker for each scale value and a grid line across the plot, reusing old objects
// as the labels do. Returns the marker length, by which the caller moves the plot's left edge.
double BRChartAxisCtrl::updateValueMarkers(const QRectF& r) {
  std::vector<std::unique_ptr<BRChartLineObject>> oldMarkers = std::move(valueMarkers_);
  std::vector<std::unique_ptr<BRChartLineObject>> oldLines = std::move(valueLines_);
  valueMarkers_.clear();
  valueLines_.clear();
  const double z = zoomfactor_;
  // The old markers' x is where new ones start from; -1 stands for no old markers and turns the
  // animation off.
  const double p = oldMarkers.empty() ? -1 : oldMarkers.front()->startPoint().x();
  const bool animate = p >= 0 && oldMaxValue_ > oldMinValue_ &&
                       (oldMaxValue_ != maxValue_ || oldMinValue_ != minValue_);
  const QColor grid = dataSource_->gridCGColor();
  const QColor gridLine = dataSource_->gridLineCGColor();
  if (scaleValid_ && maxValue_ > minValue_ && valueLabelStartValue_ <= maxValue_) {
    for (int64_t k = 0;; ++k) {
      const double v = static_cast<double>(k) * valueLabelDistance_ + valueLabelStartValue_;
      if (v > maxValue_) break;
      bool created = false;
      const kvp::Decimal exact = exactScaleValue(k);
      std::unique_ptr<BRChartLineObject> marker = takeMatching(oldMarkers, exact);
      if (!marker) {
        marker = std::make_unique<BRChartLineObject>();
        marker->setRepresentedObject(QVariant::fromValue(exact));
        if (mainLayer_) mainLayer_->addSublayer(marker->layer());
        created = true;
      }
      std::unique_ptr<BRChartLineObject> line;
      // A value equal to the minimum gets no grid line, since the horizontal axis line already
      // runs there.
      if (v > minValue_) {
        line = takeMatching(oldLines, exact);
        if (!line) {
          line = std::make_unique<BRChartLineObject>();
          line->setRepresentedObject(QVariant::fromValue(exact));
          line->setLineWidth(0.5);
          if (mainLayer_) mainLayer_->addSublayer(line->layer());
          created = true;
        }
      }
      double y = r.y() + (v - minValue_) / (maxValue_ - minValue_) * r.height();
      if (!printing_) {
        // On screen the line moves to the middle between two whole coordinates, so that a thin
        // line is not smeared over two pixel rows: 100.3 and 100.7 both become 100.5. Printing
        // keeps the exact height.
        const double t = std::round(y);
        y = t > y ? t - 0.5 : t + 0.5;
      }
      marker->setStartPoint(QPointF(r.x(), y));
      marker->setEndPoint(QPointF(r.x() + 4 * z, y));
      marker->setColor(grid);
      marker->setZoomfactor(z);
      marker->updateLayout();
      if (line) {
        line->setStartPoint(QPointF(r.x() + 4 * z, y));
        line->setEndPoint(QPointF(r.x() + r.width(), y));
        line->setColor(gridLine);
        line->setZoomfactor(z);
        line->updateLayout();
      }
      // Marker and grid line both start as the short marker on the old scale, so the line grows
      // out of it. A reused marker moves along if just its line is new, as when its value was the
      // minimum before.
      if (created && animate) {
        const double y0 = r.y() + (v - oldMinValue_) / (oldMaxValue_ - oldMinValue_) * r.height();
        const QPointF a(p, y0), b(p + 4 * z, y0);
        marker->addExplicitAnimationFromAndToAndWithOpacityIn(a, b, marker->startPoint(),
                                                              marker->endPoint(), true);
        if (line)
          line->addExplicitAnimationFromAndToAndWithOpacityIn(a, b, line->startPoint(),
                                                              line->endPoint(), true);
      }
      valueMarkers_.push_back(std::move(marker));
      if (line) valueLines_.push_back(std::move(line));
    }
  }
  return 4 * z;
}

void BRChartAxisCtrl::updateColumnLabels(const QRectF& r) {
  const uint64_t n = shownColumns();
  // Skips the start value's column: the first label then reads column 1. A single column keeps
  // offset 0, but shownColumns gives no columns in that case.
  const uint64_t offset =
      dataSource_->firstColumnIsStartValue() && dataSource_->columns() > 1 ? 1 : 0;
  const double cw = n ? r.width() / static_cast<double>(n) : 0;
  // The density of this layout's columns: one of an earlier layout at another width (the first
  // one, before the view has its size) would hide labels that have room.
  columnMarkerDensity_ = columnDensityForWidth(cw);
  const QFont font = dataSource_->columnsLabelFont();
  const QColor color = dataSource_->gridCGColor();
  // Holds the right edge of the last shown label plus a gap of 8, and starts far to the left so
  // that it does not hold back the first one.
  double R = -100000000000.0;
  for (uint64_t i = 0; i < n; ++i) {
    if (columnLabels_.size() <= i) columnLabels_.push_back(newStringObject());
    BRChartStringObject& label = *columnLabels_[i];
    const std::optional<QString> text = dataSource_->columnLabelAtIndex(i + offset);
    if (!text || text->isEmpty()) {
      // A column without text keeps a hidden label object, so that indexes and count still match
      // the markers. It reserves no room, which its neighbours may use.
      label.layer()->setHidden(true);
      continue;
    }
    const bool changed = configureString(label, *text, font, color);
    const QSizeF size = label.neededSize();
    const double lw = std::ceil(static_cast<float>(size.width())),
                 lh = std::ceil(static_cast<float>(size.height()));
    const QRectF frame(std::round(r.x() + static_cast<double>(i) * cw + cw * 0.5 - lw * 0.5),
                       std::round(r.y() - columnMarkerMaxHeight_ * zoomfactor_ - lh), lw, lh);
    label.setFrame(frame);
    // A label has to fall on the density, lie fully within the plot's width and clear the last
    // shown one. After a label from 100 to 140, one starting at 148 is still hidden and one at 149
    // is shown.
    const bool show = i % columnMarkerDensity_ == 0 && frame.x() >= r.x() && frame.x() > R &&
                      frame.x() + frame.width() <= r.x() + r.width();
    label.layer()->setHidden(!show);
    if (show) {
      if (changed) label.updateLayout();
      R = frame.x() + frame.width() + 8;
    }
  }
  if (columnLabels_.size() > n) columnLabels_.resize(n);
}

void BRChartAxisCtrl::updateColumnMarkers(const QRectF& r) {
  const uint64_t n = shownColumns();
  const double cw = n ? r.width() / static_cast<double>(n) : 0;
  columnMarkerDensity_ = columnDensityForWidth(cw);
  // The loop below reads the label with the same index, so the counts must agree;
  // updateColumnLabels has to run first with the same data source state.
  if (n != columnLabels_.size()) {
    qWarning() << "Error: Difference between count of column labels and count of column markers!!!";
    return;
  }
  const QColor grid = dataSource_->gridCGColor();
  for (uint64_t i = 0; i < n; ++i) {
    if (columnMarkers_.size() <= i) {
      columnMarkers_.push_back(std::make_unique<BRChartLineObject>());
      if (mainLayer_) mainLayer_->addSublayer(columnMarkers_.back()->layer());
    }
    BRChartLineObject& marker = *columnMarkers_[i];
    marker.setZoomfactor(zoomfactor_);
    const double x = r.x() + static_cast<double>(i) * cw + cw * 0.5;
    marker.setStartPoint(QPointF(x, r.y()));
    // Markers point down from the plot's lower edge. The short length is the default; where the
    // label is shown, the marker is lengthened to reach the label's top.
    marker.setEndPoint(QPointF(x, r.y() - columnMarkerMinHeight_ * zoomfactor_));
    if (i % columnMarkerDensity_ != 0) {
      marker.layer()->setHidden(true);
    } else {
      marker.layer()->setHidden(false);
      marker.setColor(grid);
      if (!columnLabels_[i]->layer()->isHidden())
        marker.setEndPoint(QPointF(x, r.y() - columnMarkerMaxHeight_ * zoomfactor_));
    }
    marker.updateLayout();
  }
  if (columnMarkers_.size() > n) columnMarkers_.resize(n);
}

// Later objects paint over earlier ones: the background comes first, grid lines precede markers
// and labels, and the axis lines come last, over the ends of the lines that touch them.
void BRChartAxisCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  BRChartRowLabelCtrl::drawForPDFOrPrintingInContext(context);
  chartBackground_->drawForPrintingInContext(context);
  if (valuesLineLabel_) valuesLineLabel_->drawForPrintingInContext(context);
  if (columnsLineLabel_) columnsLineLabel_->drawForPrintingInContext(context);
  drawTitlesForPrinting(context);
  for (auto& o : valueLines_) o->drawForPrintingInContext(context);
  for (auto& o : valueMarkers_) o->drawForPrintingInContext(context);
  for (auto& o : valueLabels_) o->drawForPrintingInContext(context);
  for (auto& o : columnMarkers_) o->drawForPrintingInContext(context);
  for (auto& o : columnLabels_) o->drawForPrintingInContext(context);
  xlineObj_->drawForPrintingInContext(context);
  ylineObj_->drawForPrintingInContext(context);
}

// Passes the scale on to the objects that show text; the background and line objects are not told.
// Captions are checked because they are null while their text is empty.
void BRChartAxisCtrl::setContentsScale(double scale) {
  BRChartRowLabelCtrl::setContentsScale(scale);
  setTitlesContentsScale(scale);
  if (valuesLineLabel_) valuesLineLabel_->setContentsScale(scale);
  if (columnsLineLabel_) columnsLineLabel_->setContentsScale(scale);
  for (auto& o : valueLabels_) o->setContentsScale(scale);
  for (auto& o : columnLabels_) o->setContentsScale(scale);
}
