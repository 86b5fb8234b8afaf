/*
 * Turns the values of column 0 into segments laid end to end in one bar. updateLayout places the
 * bar in the height the titles leave, picks the total that the full width stands for, and then
 * walks the rows, where each call of updateBarObjectsInRectForRowAndSumStartXPos returns the x at
 * which the next segment starts. Segments and their end strips live in the background's layer and
 * use its coordinates, while the border and the target marker are placed in the main layer.
 * Objects are kept from one layout to the next, and printing draws them as the last layout left
 * them.
 */
#include "BRChartFilledBarCtrl.h"

#include "BRChartBaseObject.h"
#include "BRChartBaseShapeObject.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "BRChartDataSource.h"
#include "BRChartFilledBarBackgroundObject.h"
#include "BRChartMainLayer.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {
QColor borderColor() { return QColor::fromRgbF(0, 0, 0, 0.35f); }
}  // namespace

BRChartFilledBarCtrl::BRChartFilledBarCtrl(BRChartMainLayer* mainLayer)
    : BRChartRowLabelCtrl(mainLayer) {
  minLabelDistance_ = 8.0;
  barBackground_ = std::make_unique<BRChartFilledBarBackgroundObject>();
  // Background 1, border 2 and target marker 3: the z positions fix the stacking, so the marker
  // can be created later, when a target first needs it.
  barBackground_->layer()->setZPosition(1);
  border_ = std::make_unique<BRChartBaseShapeObject>();
  border_->setColor(borderColor());
  border_->setLineWidth(1.2);
  border_->layer()->setZPosition(2);
  if (mainLayer_) {
    mainLayer_->addSublayer(barBackground_->layer());
    mainLayer_->addSublayer(border_->layer());
  }
}

BRChartFilledBarCtrl::~BRChartFilledBarCtrl() {
  // Segments live in the background's layer: drop them first.
  barObjects_.clear();
  barBorderObjects_.clear();
}

void BRChartFilledBarCtrl::updateBorderPathWithFrame(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(QRectF(0.6, 0.6, rect.width() - 1.2, rect.height() - 1.2), 2.4, 2.4);
  border_->setPath(path);
}

void BRChartFilledBarCtrl::updateLayout() {
  BRChartRowLabelCtrl::updateLayout();
  if (!dataSource_) return;
  const double rx = contentRect_.x(), ry = contentRect_.y(), rw = contentRect_.width(),
               rh = contentRect_.height();
  QSizeF titles = calculateChartTitleSizes();
  titles.setHeight(std::ceil(titles.height()));
  const double h2 = std::max(0.0, rh - titles.height());
  // Centres the bar in the height left by the titles: with rh 60 and titles 15 high, h2 is 45 and
  // the offset (45 - 21) / 2 = 12. Below 21 the offset turns negative and the bar extends past the
  // content rectangle.
  const QRectF B(rx + 1, ry + std::round((h2 - 21) * 0.5), rw - 2, 21);
  barBackground_->setFrame(B);
  border_->setFrame(B);
  updateBorderPathWithFrame(B);
  updateChartTitles(QRectF(rx, ry + h2, rw, titles.height()));
  if (dataSource_->columns() == 0) return;

  const uint64_t rows = dataSource_->rows();
  double S = 0;
  // Magnitudes are summed, so -20 takes as much width as 20.
  for (uint64_t i = 0; i < rows; ++i) S += std::fabs(dataSource_->floatValueAtRowColumn(i, 0));
  double T = S;
  std::optional<double> q;
  const std::optional<double> target = dataSource_->targetValue();
  if (!target) {
    overflowIndicator_.reset();
  } else if (std::fabs(*target) >= S) {
    // The target is the larger, so part of the bar stays empty: values 30 and 20 with a target of
    // 80 fill 50 / 80 = 62.5 % of the width.
    T = std::fabs(*target);
    overflowIndicator_.reset();
  } else {
    // S is above zero here, because it exceeds a magnitude, so the division is defined.
    q = std::fabs(*target) / S;
    if (!overflowIndicator_) {
      overflowIndicator_ = std::make_unique<BRChartBaseShapeObject>();
      overflowIndicator_->setColor(QColor());
      overflowIndicator_->setFillColor(QColor::fromRgbF(0.58f, 0.11f, 0.05f, 1));
      overflowIndicator_->layer()->setZPosition(3);
      if (mainLayer_) mainLayer_->addSublayer(overflowIndicator_->layer());
    }
  }
  const QRectF bounds = barBackground_->layer()->bounds();
  double X = bounds.x();
  for (uint64_t i = 0; i < rows; ++i)
    X = updateBarObjectsInRectForRowAndSumStartXPos(bounds, i, T, X);
  // Drops the objects of rows that no longer exist. Both vectors grow together in the row method
  // and must keep equal lengths, since a row uses the same index in both.
  if (barObjects_.size() > rows) barObjects_.resize(rows);
  if (barBorderObjects_.size() > rows) barBorderObjects_.resize(rows);

  if (overflowIndicator_ && q) {
    // The frame exceeds the bar by 5 on both sides, 21 + 2 * 5 = 31. The triangles occupy these
    // strips with their tips on the bar's edges.
    overflowIndicator_->setFrame(QRectF(B.x(), B.y() - 5, B.width(), 31));
    const double W = B.width(), E = 31, p = *q * W;
    // Snaps the 0.5 wide line to half units around p: with W = 200 and q = 0.8, p is 160, and
    // 159.75 rounds to 160, so the line covers 160 to 160.5.
    const double a = std::round((p - 0.25) * 2) / 2;
    QPainterPath path;
    path.addRect(QRectF(QPointF(std::max(0.0, a), 5), QPointF(std::min(W, a + 0.5), E - 5)));
    // Near an end of the bar only the base corners are clamped and the tip stays at p: for p = 2
    // the base runs from 0 to 7.
    QPolygonF top(
        {QPointF(std::max(0.0, p - 5), E), QPointF(std::min(W, p + 5), E), QPointF(p, E - 5)});
    QPolygonF bottom(
        {QPointF(std::max(0.0, p - 5), 0), QPointF(std::min(W, p + 5), 0), QPointF(p, 5)});
    path.addPolygon(top);
    path.closeSubpath();
    path.addPolygon(bottom);
    path.closeSubpath();
    overflowIndicator_->setPath(path);
  }
}

// Call it for rows in ascending order from 0: a call adds at most one segment with its end strip,
// so skipping a row would index past the vectors.
double BRChartFilledBarCtrl::updateBarObjectsInRectForRowAndSumStartXPos(const QRectF& r,
                                                                         uint64_t i, double T,
                                                                         double X) {
  if (dataSource_->columns() == 0) return 0;
  if (barObjects_.size() <= i) {
    barObjects_.push_back(std::make_unique<BRChartBaseObject>());
    barBackground_->layer()->addSublayer(barObjects_.back()->layer());
    auto end = std::make_unique<BRChartBaseObject>();
    end->setColor(borderColor());
    barBackground_->layer()->addSublayer(end->layer());
    barBorderObjects_.push_back(std::move(end));
  }
  BRChartBaseObject& segment = *barObjects_[i];
  BRChartBaseObject& end = *barBorderObjects_[i];
  const double v = std::fabs(dataSource_->floatValueAtRowColumn(i, 0));
  const double sw = T > 0 ? r.width() * v / T : 0;
  segment.setFrame(QRectF(X, r.y(), sw, r.height()));
  segment.setColor(dataSource_->colorForRow(i));
  segment.setZoomfactor(zoomfactor_);
  // The strip is centred on the segment's end, 0.6 to either side, and stops 1.2 short of the
  // bar's long edges, which is the width of the border line there.
  end.setFrame(QRectF(X + sw - 0.6, r.y() + 1.2, 1.2, r.height() - 2.4));
  // A row that fills the whole bar alone needs no dividing strip.
  end.layer()->setHidden(v >= T);
  end.setZoomfactor(zoomfactor_);
  return X + sw;
}

void BRChartFilledBarCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  BRChartRowLabelCtrl::drawForPDFOrPrintingInContext(context);
  drawTitlesForPrinting(context);
  context.save();
  barBackground_->drawForPrintingInContext(context);
  // Segments are placed relative to the background, so the origin moves to its corner before they
  // are clipped to its rounded outline. The restore ends both changes, because border and marker
  // have frames in the main layer's coordinates.
  context.translate(barBackground_->frame().topLeft());
  context.setClipPath(barBackground_->shapeLayer().path(), Qt::IntersectClip);
  for (auto& segment : barObjects_) segment->drawForPrintingInContext(context);
  for (auto& end : barBorderObjects_) end->drawForPrintingInContext(context);
  context.restore();
  border_->drawForPrintingInContext(context);
  if (overflowIndicator_) overflowIndicator_->drawForPrintingInContext(context);
}

void BRChartFilledBarCtrl::setContentsScale(double scale) {
  BRChartRowLabelCtrl::setContentsScale(scale);
  setTitlesContentsScale(scale);
}
