/*
 * Appends a circular arc to a painter path by turning two angles and a direction into the signed
 * sweep that arcTo needs.
 */
#include "BRChartArc.h"

#include <cmath>

void BRChartAddArc(QPainterPath& path, const QPointF& center, double radius, double startAngle,
                   double endAngle, bool clockwise) {
  const double turn = 2 * M_PI;
  double sweep = endAngle - startAngle;
  if (std::fabs(sweep) >= turn) {
    sweep = clockwise ? -turn : turn;
  } else if (clockwise) {
    // Clockwise from 0 to π/2 gives π/2 - 2π = -3π/2, the long way round.
    if (sweep > 0) sweep -= turn;
  } else {
    if (sweep < 0) sweep += turn;
  }
  const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
  const QPointF start(center.x() + radius * std::cos(startAngle),
                      center.y() + radius * std::sin(startAngle));
  // Without this, arcTo would draw a line from the origin first.
  if (path.elementCount() == 0) path.moveTo(start);
  // Qt counts angles the other way round in a y-up space: negate them.
  path.arcTo(box, -startAngle * 180.0 / M_PI, -sweep * 180.0 / M_PI);
}
