/*
 * Lays out a pie chart from column 0 of the data source and keeps its shape objects between
 * layouts, so they can move from old angles to new ones. The base class first takes the row
 * labels' strip from contentRect_; a band for the titles is then set aside and a square fitted
 * into the rest. The running angle A is handed from slice to slice, and its final value decides
 * which outlines exist. Angles are in radians and fall as the pie fills, from π/2 at twelve
 * o'clock to −3π/2 for a full turn.
 */
#include "BRChartPieCtrl.h"

#include "BRChartArc.h"
#include "BRChartBackgroundColorObject.h"
#include "BRChartBaseShapeObject.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "BRChartPiePartShapeObject.h"
#include "KeyframeAnimation.h"

#include <cmath>

namespace {

constexpr double kTwelve = M_PI / 2;
constexpr double kFullTurnTwelve = -4.71238898038469;  // −3π/2

// Shared by separators and outlines. The slices use the same duration and easing in their own
// animation, so edges and the lines on them move together.
std::unique_ptr<kvp::KeyframeAnimation> pathAnimation() {
  auto animation = std::make_unique<kvp::KeyframeAnimation>(QStringLiteral("path"), 0.75);
  animation->timing = kvp::Animation::Timing::EaseInEaseOut;
  return animation;
}

// The line starts 1 unit from the centre, so an outer of 1 gives a line of no length.
QPainterPath separatorPath(const QPointF& c, double angle, double outer) {
  QPainterPath path;
  path.moveTo(c + QPointF(std::cos(angle), std::sin(angle)));
  path.lineTo(c + outer * QPointF(std::cos(angle), std::sin(angle)));
  return path;
}

}  // namespace

BRChartPieCtrl::BRChartPieCtrl(BRChartMainLayer* mainLayer)
    : BRChartRowLabelCtrl(mainLayer), oldBorderStartAngle_(kTwelve), oldBorderEndAngle_(kTwelve) {
  minLabelDistance_ = 8.0;
  chartBackground_ = std::make_unique<BRChartBackgroundColorObject>();
  chartBackground_->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 1));
  chartBackground_->setFrame(contentRect_);
  // Added before the slices, which are created during layout. Without a main layer the objects
  // still exist but are attached to nothing.
  if (mainLayer_) mainLayer_->addSublayer(chartBackground_->layer());
  borderColor_ = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.1f);
}

// Defined here because unique_ptr needs the complete shape classes to delete them, and the header
// just declares them.
BRChartPieCtrl::~BRChartPieCtrl() = default;

void BRChartPieCtrl::updateLayout() {
  // Must run first: it lays out the row labels and shrinks contentRect_ to what they leave.
  BRChartRowLabelCtrl::updateLayout();
  if (!dataSource_) return;
  const double rx = contentRect_.x(), ry = contentRect_.y(), rw = contentRect_.width(),
               rh = contentRect_.height();
  QSizeF titles = calculateChartTitleSizes();
  titles.setHeight(std::ceil(titles.height()));
  const double h2 = std::max(0.0, rh - titles.height());
  chartBackground_->setFrame(QRectF(rx, ry, rw, h2));
  // The data's own plot colour where it sets one (a pane's theme), as the axis charts take it.
  chartBackground_->setBackgroundColor(dataSource_->chartBackgroundCGColor().isValid()
                                           ? dataSource_->chartBackgroundCGColor()
                                           : QColor::fromRgbF(1, 1, 1, 1));
  updateChartTitles(QRectF(rx, ry + h2, rw, titles.height()));
  if (dataSource_->columns() == 0) return;

  const uint64_t rows = dataSource_->rows();
  double S = 0;
  for (uint64_t i = 0; i < rows; ++i) S += std::fabs(dataSource_->floatValueAtRowColumn(i, 0));
  // A target counts only when it exceeds the sum of magnitudes. Values 1 and 3 with a target of 8
  // give S = 8, so the slices end at π/4 and −π/2 and half of the circle stays empty.
  if (auto target = dataSource_->targetValue(); target && *target > S) S = *target;

  // One unit is kept free on each side, then the longer dimension is cut to the shorter and the
  // square centred: 200 by 100 becomes 100 by 100, moved 50 along x.
  double px = std::round(rx + 1), py = std::round(ry + 1), pw = std::floor(rw - 2),
         ph = std::floor(h2 - 2);
  if (pw > ph) {
    px += std::floor((pw - ph) / 2);
    pw = ph;
  } else if (ph > pw) {
    py += std::floor((ph - pw) / 2);
    ph = pw;
  }
  // With no room the shapes go, together with the old separator angles, so separators made later
  // start from twelve o'clock again.
  if (pw <= 0 || ph <= 0) {
    pieParts_.clear();
    borderLines_.clear();
    oldBorderAngles_.clear();
    borderObject_.reset();
    missingBorderObject_.reset();
    return;
  }
  const QRectF P(px, py, pw, ph);
  const bool single = rows == 1;
  double A = kTwelve;
  size_t separators = 0;
  for (uint64_t i = 0; i < rows; ++i) {
    const bool last = i + 1 == rows;
    // Rows must go in ascending order: the end angle of one is the start of the next, and a
    // missing slice is appended at index i.
    A = updatePieElementForRowAndSumStartAngelPieFrameExactAngle(i, S, A, P, last);
    // A separator sits at the end of each slice but the last, which gets one only when the circle
    // is full. In a part-filled pie the closed outline draws that edge and the one at twelve
    // o'clock.
    if (!last || A <= kFullTurnTwelve)
      updateBorderElementForRowWithAngelPieFrameHidden(separators++, A, P, single);
  }
  if (pieParts_.size() > rows) pieParts_.resize(rows);
  if (borderLines_.size() > separators) borderLines_.resize(separators);
  if (oldBorderAngles_.size() > separators) oldBorderAngles_.resize(separators);

  // A has not left twelve o'clock: there are no rows or just zeros, so there is no filled part to
  // outline.
  if (A >= kTwelve) {
    borderObject_.reset();
  } else {
    if (!borderObject_) {
      borderObject_ = std::make_unique<BRChartBaseShapeObject>();
      borderObject_->setLineWidth(2);
      borderObject_->layer()->setZPosition(2);
      borderObject_->setAnimated(true);
      borderObject_->setColor(borderColor_);
      if (mainLayer_) mainLayer_->addSublayer(borderObject_->layer());
    }
    borderObject_->setFrame(P);
    borderObject_->setZoomfactor(zoomfactor_);
    borderObject_->setPath(newBorderPathForStartAngleEndAnglePieFrame(kTwelve, A, P));
    // The path set above is the final state. The keyframes are built from interpolated angles, t =
    // 0 being the old ones and t = 1 the new, so the steps are proper wedges too.
    auto animation = pathAnimation();
    for (int j = 0; j <= 32; ++j) {
      const double t = j / 32.0;
      animation->values.push_back(newBorderPathForStartAngleEndAnglePieFrame(
          t * kTwelve + (1 - t) * oldBorderStartAngle_, (1 - t) * oldBorderEndAngle_ + t * A, P));
    }
    borderObject_->shapeLayer().addAnimation(std::move(animation));
  }
  if (A <= kFullTurnTwelve) {
    missingBorderObject_.reset();
  } else {
    if (!missingBorderObject_) {
      missingBorderObject_ = std::make_unique<BRChartBaseShapeObject>();
      missingBorderObject_->setLineWidth(2);
      missingBorderObject_->setAnimated(true);
      missingBorderObject_->setColor(borderColor_);
      missingBorderObject_->shapeLayer().setLineDashPattern({10, 10});
      // A phase of 15 in a pattern of 10 on and 10 off starts halfway through a gap.
      missingBorderObject_->shapeLayer().setLineDashPhase(15);
      if (mainLayer_) mainLayer_->addSublayer(missingBorderObject_->layer());
    }
    missingBorderObject_->setFrame(P);
    missingBorderObject_->setZoomfactor(zoomfactor_);
    missingBorderObject_->setPath(newMissingBorderPathForAnglePieFrame(A, P));
    auto animation = pathAnimation();
    for (int j = 0; j <= 32; ++j) {
      const double t = j / 32.0;
      animation->values.push_back(
          newMissingBorderPathForAnglePieFrame(t * A + (1 - t) * oldBorderEndAngle_, P));
    }
    missingBorderObject_->shapeLayer().addAnimation(std::move(animation));
  }
  // Stored after both animations have read the old values, and also when an outline was not drawn,
  // so one that appears later starts from the last angle.
  oldBorderStartAngle_ = kTwelve;
  oldBorderEndAngle_ = A;
}

double BRChartPieCtrl::updatePieElementForRowAndSumStartAngelPieFrameExactAngle(uint64_t i,
                                                                                double S, double s,
                                                                                const QRectF& P,
                                                                                bool exact) {
  if (dataSource_->columns() == 0) return 0;
  if (pieParts_.size() <= i) {
    pieParts_.push_back(std::make_unique<BRChartPiePartShapeObject>());
    if (mainLayer_) mainLayer_->addSublayer(pieParts_.back()->layer());
  }
  BRChartPiePartShapeObject& part = *pieParts_[i];
  // The frame must be set before the angles, because the slice works out its centre and radius
  // from it.
  part.setFrame(P);
  part.setZoomfactor(zoomfactor_);
  const double v = std::fabs(dataSource_->floatValueAtRowColumn(i, 0));
  // The share is subtracted because angles fall clockwise: with S = 4 a value of 1 takes π/2 off
  // the start. With S = 0 the slice has no width and nothing is divided by 0.
  const double e = S != 0 ? s - v / S * 2 * M_PI : s;
  part.setFillColor(dataSource_->colorForRow(i));
  part.setStartAngleEndAngleAnimatedExactAngle(s, e, true, exact);
  return e;
}

void BRChartPieCtrl::updateBorderElementForRowWithAngelPieFrameHidden(size_t i, double a,
                                                                      const QRectF& P,
                                                                      bool hidden) {
  if (dataSource_->columns() == 0) return;
  if (borderLines_.size() <= i) {
    auto line = std::make_unique<BRChartBaseShapeObject>();
    line->setLineWidth(2);
    line->setColor(borderColor_);
    line->layer()->setZPosition(1);
    if (mainLayer_) mainLayer_->addSublayer(line->layer());
    borderLines_.push_back(std::move(line));
  }
  while (oldBorderAngles_.size() <= i) oldBorderAngles_.push_back(kTwelve);
  BRChartBaseShapeObject& line = *borderLines_[i];
  line.setFrame(P);
  line.setZoomfactor(zoomfactor_);
  const QPointF c(P.width() / 2, P.height() / 2);
  // A single slice has no neighbour to be separated from, so its line shrinks to nothing but keeps
  // its object and angle for later layouts.
  if (hidden) {
    line.setLineWidth(0);
    line.setPath(separatorPath(c, a, 1));
  } else {
    line.setLineWidth(2);
    // Ends where the outline's stroke begins: in a frame 100 wide the line reaches radius 48, and
    // the outline, 2 wide at radius 49, covers 48 to 50.
    line.setPath(separatorPath(c, a, P.width() / 2 - 2));
  }
  const double o = oldBorderAngles_[i];
  auto animation = pathAnimation();
  for (int j = 0; j <= 32; ++j) {
    const double t = j / 32.0;
    animation->values.push_back(separatorPath(c, t * a + (1 - t) * o, P.width() / 2 - 3));
  }
  line.shapeLayer().addAnimation(std::move(animation));
  oldBorderAngles_[i] = a;
}

QPainterPath BRChartPieCtrl::newBorderPathForStartAngleEndAnglePieFrame(double s, double e,
                                                                        const QRectF& P) {
  const double w = P.width(), h = P.height();
  const QPointF c(w / 2, h / 2);
  QPainterPath path;
  // A part-filled pie starts at the centre, so closing the path draws both radii. A full turn
  // starts on the rim at twelve o'clock instead, which avoids a radius line; that point relies on
  // w and h being equal.
  if (e > s - 2 * M_PI)
    path.moveTo(c);
  else
    path.moveTo(w / 2, w / 2 + h / 2 - 1);
  BRChartAddArc(path, c, w / 2 - 1, s, e, true);
  path.closeSubpath();
  return path;
}

QPainterPath BRChartPieCtrl::newMissingBorderPathForAnglePieFrame(double a, const QRectF& P) {
  const QPointF c(P.width() / 2, P.height() / 2);
  QPainterPath path;
  // Runs from the full-turn angle up to a, the opposite way to the slices, and stays an open arc
  // without radii.
  BRChartAddArc(path, c, P.width() / 2 - 1, kFullTurnTwelve, a, false);
  return path;
}

// Later calls paint over earlier ones: slices, then separators, then outlines. The labels can come
// before the background because its frame leaves out their strip.
void BRChartPieCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  BRChartRowLabelCtrl::drawForPDFOrPrintingInContext(context);
  chartBackground_->drawForPrintingInContext(context);
  drawTitlesForPrinting(context);
  for (auto& part : pieParts_) part->drawForPrintingInContext(context);
  for (auto& line : borderLines_) line->drawForPrintingInContext(context);
  if (borderObject_) borderObject_->drawForPrintingInContext(context);
  if (missingBorderObject_) missingBorderObject_->drawForPrintingInContext(context);
}

void BRChartPieCtrl::setContentsScale(double scale) {
  BRChartRowLabelCtrl::setContentsScale(scale);
  setTitlesContentsScale(scale);
}
