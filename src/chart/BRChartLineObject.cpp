/*
 * Shows a segment as a flat rectangle as long as the segment, turned and moved into place. The
 * setters only store values; updateLayout must follow to turn them into the layer's bounds and
 * transform. The animation builds its values with the same formulas, while printing skips the
 * rectangle and strokes a line between the two points in the layer's background colour.
 */
#include "BRChartLineObject.h"

#include "BasicAnimation.h"
#include "Layer.h"

#include <QtGui/QPainter>

#include <cmath>

BRChartLineObject::BRChartLineObject() {
  layer()->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 1));
}

// From (0, 0) to (30, 40) the centre goes to (15, 20) and the angle is about 53.13 degrees. The
// arctangent ignores which end comes first, which is harmless because the rectangle looks the same
// after a half turn.
QTransform BRChartLineObject::transformForSegment(const QPointF& from, const QPointF& to) {
  const QPointF d = to - from;
  double angle = 0;  // a zero-length segment is invisible: any finite rotation does
  if (d.x() != 0)
    angle = std::atan(static_cast<float>(d.y() / d.x()));
  else if (d.y() != 0)
    angle = d.y() > 0 ? M_PI / 2 : -M_PI / 2;
  QTransform t;
  t.translate((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
  // Qt applies the later call to the points first: the rectangle is rotated around the origin and
  // then moved to the midpoint.
  t.rotateRadians(angle);
  return t;
}

void BRChartLineObject::updateLayout() {
  const QPointF d = endPoint_ - startPoint_;
  const double length = std::sqrt(d.x() * d.x() + d.y() * d.y());
  // Only the thickness follows the zoom; the points are used as they were set.
  const double thickness = lineWidth_ * zoomfactor_;
  layer()->setBounds(QRectF(0, 0, length, thickness));
  layer()->setTransform(transformForSegment(startPoint_, endPoint_));
}

void BRChartLineObject::addExplicitAnimationFromAndToAndWithOpacityIn(const QPointF& a,
                                                                      const QPointF& b,
                                                                      const QPointF& c,
                                                                      const QPointF& d, bool fade) {
  const double t = lineWidth_ * zoomfactor_;
  auto bounds = std::make_unique<kvp::BasicAnimation>(QStringLiteral("bounds"));
  bounds->fromValue = QRectF(0, 0, std::hypot(b.x() - a.x(), b.y() - a.y()), t);
  // Matches the bounds updateLayout sets for a segment from C to D, so the animation ends on the
  // laid-out state when those are the current points.
  bounds->toValue = QRectF(0, 0, std::hypot(d.x() - c.x(), d.y() - c.y()), t);
  layer()->addAnimation(std::move(bounds), QStringLiteral("bounds"));
  auto transform = std::make_unique<kvp::BasicAnimation>(QStringLiteral("transform"));
  transform->fromValue = transformForSegment(a, b);
  transform->toValue = transformForSegment(c, d);
  layer()->addAnimation(std::move(transform), QStringLiteral("transform"));
  if (fade) {
    auto opacity = std::make_unique<kvp::BasicAnimation>(QStringLiteral("opacity"));
    opacity->fromValue = 0.0;
    opacity->toValue = 1.0;
    layer()->addAnimation(std::move(opacity), QStringLiteral("opacity"));
  }
}

void BRChartLineObject::drawContentWithModeAndZoomFactorInContext(int mode, float zoom,
                                                                  QPainter& context) {
  // Mode 0 draws nothing; drawForPrintingInContext passes 2.
  if (mode == 0) return;
  const QColor c = layer()->backgroundColor();
  if (!c.isValid()) return;
  context.save();
  context.setRenderHint(QPainter::Antialiasing, true);
  // A flat cap ends the stroke exactly at the points, as the layer's rectangle does.
  context.setPen(QPen(c, zoom * lineWidth_, Qt::SolidLine, Qt::FlatCap));
  context.drawLine(startPoint_, endPoint_);
  context.restore();
}

void BRChartLineObject::drawForPrintingInContext(QPainter& context) {
  if (layer()->isHidden()) return;
  drawContentWithModeAndZoomFactorInContext(2, static_cast<float>(zoomfactor_), context);
}
