/*
 * Draws a pie slice as a gradient seen through a wedge-shaped mask and moves it between angles.
 * The gradient layer is the one placed in the chart, and its bounds give the wedge its centre and
 * radius, so the frame has to be set before the angles. Setting the angles builds the wedge,
 * passes it to setPath, which also aligns the gradient, and then animates the mask. Printing
 * instead clips the painter to a wedge from the same path method.
 */
#include "BRChartPiePartShapeObject.h"

#include "BRChartArc.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "GradientLayer.h"
#include "KeyframeAnimation.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {
// The 1e-7 lets a full turn that rounding left slightly short still count as full. Other arcs get
// a tip offset of 0.3.
double factorOfArc(double a, double b) { return std::fabs(b - a) + 1e-7 > 2 * M_PI ? 0.0 : 0.3; }
}  // namespace

// Both angles start at twelve o'clock, so a new slice opens out from there in its first animation.
BRChartPiePartShapeObject::BRChartPiePartShapeObject()
    : gradientLayer_(std::make_shared<kvp::GradientLayer>()),
      startAngle_(M_PI / 2),
      endAngle_(M_PI / 2) {
  shapeLayer().setFillColor(QColor::fromRgbF(0, 0, 0, 1));
  shapeLayer().setAnimated(false);
  shapeLayer().setAnchorPoint(QPointF(0, 0));
  shapeLayer().setMasksToBounds(false);
  // The qualified call fetches the shape layer; the override of layer() returns the gradient layer
  // itself.
  gradientLayer_->setMask(std::static_pointer_cast<kvp::Layer>(BRChartBaseShapeObject::layer()));
}

// The layer has shared ownership, so it is taken out of the tree explicitly.
BRChartPiePartShapeObject::~BRChartPiePartShapeObject() { gradientLayer_->removeFromSuperlayer(); }

std::shared_ptr<kvp::Layer> BRChartPiePartShapeObject::layer() const { return gradientLayer_; }

void BRChartPiePartShapeObject::setFillColor(const QColor& color) {
  if (color == fillColor_) return;
  fillColor_ = color;
  updateGradientColor();
}

void BRChartPiePartShapeObject::updateGradientColor() {
  // An invalid colour leaves the previous gradient in place.
  if (!fillColor_.isValid()) return;
  const QColor rgb = fillColor_.toRgb();
  const double r = rgb.redF(), g = rgb.greenF(), b = rgb.blueF();
  // Lightening goes 30 % of the way to 1, darkening keeps 70 %: a channel of 0.5 gives 0.65 and
  // 0.35.
  auto lighten = [](double c) { return std::min(1.0, c + (1 - c) * 0.3); };
  auto darken = [](double c) { return std::max(0.0, c * 0.7); };
  gradientLayer_->setColors({QColor::fromRgbF(lighten(r), lighten(g), lighten(b), 1), fillColor_,
                             QColor::fromRgbF(darken(r), darken(g), darken(b), 1)});
  gradientLayer_->setLocations({0, 0.5, 1});
}

QSizeF BRChartPiePartShapeObject::contentSize() const { return shapeLayer().bounds().size(); }
// The mask's frame inside the gradient layer, with its origin at (0, 0) after setFrame; the
// position in the chart is gradientLayer_->frame().
QRectF BRChartPiePartShapeObject::frame() const { return shapeLayer().frame(); }

void BRChartPiePartShapeObject::setFrame(const QRectF& frame) {
  gradientLayer_->setFrame(frame);
  shapeLayer().setFrame(QRectF(QPointF(0, 0), gradientLayer_->bounds().size()));
}

void BRChartPiePartShapeObject::setPath(const QPainterPath& path) {
  BRChartBaseShapeObject::setPath(path);
  const QSizeF size = gradientLayer_->bounds().size();
  if (size.width() <= 0 || size.height() <= 0) return;
  const QRectF b = path.boundingRect();
  // The points are fractions of the layer size, and y grows upwards, so bottom() is the upper
  // edge. A quarter slice from twelve to three o'clock in a 100 by 100 layer gets a gradient from
  // about (0.5, 1) to (1, 0.5).
  gradientLayer_->setStartPoint(QPointF(b.left() / size.width(), b.bottom() / size.height()));
  gradientLayer_->setEndPoint(QPointF(b.right() / size.width(), b.top() / size.height()));
}

QPainterPath BRChartPiePartShapeObject::newPathForStartAngleEndAngleCenterPointFactor(
    double s, double e, double f) const {
  const QSizeF size = gradientLayer_->bounds().size();
  const double cx = size.width() / 2, cy = size.height() / 2, R = size.width() / 2;
  const double m = (s + e) / 2;
  QPainterPath path;
  if (f <= 0 && std::fabs(e - s) >= 2 * M_PI) {
    path.moveTo(cx - std::sin(m) * R, cy + std::cos(m) * R);
    BRChartAddArc(path, QPointF(cx, cy), R, s, e, true);
    path.closeSubpath();
    return path;
  }
  // The tip is an edge of length 2f across the centre, at right angles to the slice's middle angle
  // m. With f = 0 it is a point.
  path.moveTo(cx - std::sin(m) * f, cy + std::cos(m) * f);
  BRChartAddArc(path, QPointF(cx, cy), R, s, e, true);
  path.lineTo(cx + std::sin(m) * f, cy - std::cos(m) * f);
  path.closeSubpath();
  return path;
}

void BRChartPiePartShapeObject::setStartAngleEndAngleAnimatedExactAngle(double s, double e,
                                                                        bool animated, bool exact) {
  // Kept before being overwritten, as the animation starts from them.
  const double s0 = startAngle_, e0 = endAngle_;
  startAngle_ = s;
  endAngle_ = e;
  const double W = gradientLayer_->bounds().width();
  // Angles fall, so subtracting o lengthens the slice by about one unit of arc at the rim (0.02
  // rad for a width of 100). It then overlaps the next slice and leaves no seam.
  const double o = exact || W <= 0 ? 0.0 : 1.0 / (W / 2);
  setPath(newPathForStartAngleEndAngleCenterPointFactor(s, e - o, factorOfArc(s, e)));
  if (!animated) return;
  auto animation = std::make_unique<kvp::KeyframeAnimation>(QStringLiteral("path"), 0.75);
  animation->timing = kvp::Animation::Timing::EaseInEaseOut;
  for (int j = 0; j <= 32; ++j) {
    const double t = j / 32.0;
    const double a = t * s + (1 - t) * s0;
    // Keeps the extra o from carrying a slice past twelve o'clock onto the first one.
    const double b = std::max(-3 * M_PI / 2, t * e + (1 - t) * e0 - o);
    animation->values.push_back(
        newPathForStartAngleEndAngleCenterPointFactor(a, b, factorOfArc(a, b)));
  }
  shapeLayer().addAnimation(std::move(animation));
}

void BRChartPiePartShapeObject::drawContentWithModeAndZoomFactorInContext(int mode, float,
                                                                          QPainter& context) {
  if (mode == 0) return;
  context.save();
  context.setRenderHint(QPainter::Antialiasing, true);
  // Uses the stored angles without the extra o, and a pointed tip, so printed neighbours meet
  // without the overlap.
  context.setClipPath(newPathForStartAngleEndAngleCenterPointFactor(startAngle_, endAngle_, 0),
                      Qt::IntersectClip);
  gradientLayer_->fillGradient(context, gradientLayer_->bounds(), gradientLayer_->bounds().size());
  context.restore();
}

void BRChartPiePartShapeObject::drawForPrintingInContext(QPainter& context) {
  if (shapeLayer().isHidden()) return;
  context.save();
  // Wedge and gradient are in the layer's own coordinates, hence the shift to its origin.
  context.translate(gradientLayer_->frame().topLeft());
  context.setClipRect(gradientLayer_->bounds(), Qt::IntersectClip);
  drawContentWithModeAndZoomFactorInContext(2, static_cast<float>(zoomfactor()), context);
  context.restore();
}
