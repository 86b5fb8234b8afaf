#include "KvGradient.h"

#include <QtCore/QLineF>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// The part of the drawing surface the painter can reach, in the painter's own coordinates.
QRectF visibleArea(const QPainter& painter) {
  QRectF area;
  // The engine's device is what is really painted: for a widget that is its window's backing
  // store or the image it is rendered into, in pixels, which the device transform maps to.
  const QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* device =
      engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
  if (device) {
    area = QRectF(0, 0, device->width(), device->height());
    bool invertible = false;
    const QTransform inverse = painter.deviceTransform().inverted(&invertible);
    area = invertible ? inverse.mapRect(area) : QRectF();
  }
  if (painter.hasClipping())
    area =
        area.isNull() ? painter.clipBoundingRect() : area.intersected(painter.clipBoundingRect());
  return area;
}

// Farthest distance from `point` to any point of `area` (and at least 1).
double reachFrom(const QPointF& point, const QRectF& area) {
  double reach = 1.0;
  for (const QPointF& corner :
       {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
    reach = std::max(reach, QLineF(point, corner).length());
  }
  return reach;
}

// The convex hull of two discs.
QPainterPath discHull(const QPointF& centerA, double radiusA, const QPointF& centerB,
                      double radiusB) {
  QPainterPath discA;
  discA.addEllipse(centerA, radiusA, radiusA);
  QPainterPath discB;
  discB.addEllipse(centerB, radiusB, radiusB);
  const double distance = QLineF(centerA, centerB).length();
  if (distance <= std::abs(radiusA - radiusB)) return radiusA >= radiusB ? discA : discB;

  const QPointF u = (centerB - centerA) / distance;
  const QPointF perpendicular(-u.y(), u.x());
  const double cosPhi = (radiusA - radiusB) / distance;
  const double sinPhi = std::sqrt(std::max(0.0, 1.0 - cosPhi * cosPhi));
  const QPointF n1 = u * cosPhi + perpendicular * sinPhi;
  const QPointF n2 = u * cosPhi - perpendicular * sinPhi;
  QPainterPath band;
  band.addPolygon(QPolygonF({centerA + n1 * radiusA, centerB + n1 * radiusB, centerB + n2 * radiusB,
                             centerA + n2 * radiusA}));
  band.closeSubpath();
  return discA.united(discB).united(band);
}

}  // namespace

KvGradient::KvGradient(const KvColor& firstColor, const KvColor& lastColor)
    : startColor_(firstColor), endColor_(lastColor) {
  rebuildGradient();
}

KvGradient KvGradient::gradientWithFirstColorLastColor(const KvColor& firstColor,
                                                       const KvColor& lastColor) {
  return KvGradient(firstColor, lastColor);
}

void KvGradient::setStartColor(const KvColor& color) {
  startColor_ = color;
  rebuildGradient();
}

void KvGradient::setEndColor(const KvColor& color) {
  endColor_ = color;
  rebuildGradient();
}

void KvGradient::rebuildGradient() {
  gradient_ = {{0.0, startColor_.systemColor()}, {1.0, endColor_.systemColor()}};
}

void KvGradient::drawLinearInContextStartPointEndPoint(QPainter& context, const QPointF& startPoint,
                                                       const QPointF& endPoint) const {
  const double length = QLineF(startPoint, endPoint).length();
  const QRectF area = visibleArea(context);
  if (length <= 0.0 || area.isEmpty()) return;

  const QPointF direction = (endPoint - startPoint) / length;
  const QPointF across =
      QPointF(-direction.y(), direction.x()) * (reachFrom(startPoint, area) + length);
  QLinearGradient brush(startPoint, endPoint);
  brush.setStops(gradient_);
  const QPolygonF stripe(
      {startPoint + across, endPoint + across, endPoint - across, startPoint - across});

  context.save();
  context.setPen(Qt::NoPen);
  context.setBrush(brush);
  context.drawPolygon(stripe);
  context.restore();
}

void KvGradient::drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(
    QPainter& context, const QPointF& startCenter, double startRadius, const QPointF& endCenter,
    double endRadius) const {
  const QRectF area = visibleArea(context);
  if (area.isEmpty() || startRadius < 0.0 || endRadius < 0.0) return;

  // The painted region is every circle between the start circle and the end circle, and,
  // before the start, the circles that continue the cone backwards: up to its apex when the
  // circles grow towards the end, otherwise until they cover the visible area.
  const double centerShift = QLineF(startCenter, endCenter).length();
  const double growth = endRadius - startRadius;
  double tBefore = 0.0;
  if (growth > 0.0) {
    tBefore = -startRadius / growth;
  } else if (centerShift > 0.0 || growth < 0.0) {
    const double perStep = std::max(centerShift, -growth);
    tBefore = -(reachFrom(startCenter, area) + startRadius) / perStep - 1.0;
  }
  const QPointF farCenter = startCenter + (endCenter - startCenter) * tBefore;
  const double farRadius = std::max(0.0, startRadius + growth * tBefore);
  const QPainterPath region = discHull(farCenter, farRadius, endCenter, endRadius);

  QRadialGradient brush(endCenter, endRadius, startCenter, startRadius);
  brush.setStops(gradient_);
  brush.setSpread(QGradient::PadSpread);

  context.save();
  context.setPen(Qt::NoPen);
  context.setBrush(brush);
  context.drawPath(region);
  context.restore();
}
