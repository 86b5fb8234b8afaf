/*
 * Traces the four corners counter-clockwise in y-up terms; each arc's opening line supplies the
 * straight edge before it.
 */
#include "BRDrawing_CGContextPathHelper.h"

#include <cmath>

namespace {
// An arc as the platform adds one: a line to its start, then counter-clockwise from a to b.
void addArc(QPainterPath& path, double cx, double cy, double r, double a, double b) {
  path.lineTo(cx + r * std::cos(a), cy + r * std::sin(a));
  // A zero radius leaves the corner point itself, so the path becomes a plain rectangle.
  if (r == 0) return;
  double sweep = b - a;
  while (sweep < 0) sweep += 2 * M_PI;
  // Qt counts angles counter-clockwise with y down, hence the negated signs: 270° to 360° becomes
  // start -270, sweep -90.
  path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -a * 180 / M_PI, -sweep * 180 / M_PI);
}
}  // namespace

void BRDrawing_CGContextPathHelper::appendRoundRectPathInCGContextInRectWithCornerRadius(
    QPainterPath& path, const QRectF& rect, float radius) {
  const double r = radius;
  const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
  path = QPainterPath();
  path.moveTo(minX + r, minY);
  addArc(path, maxX - r, minY + r, r, 3 * M_PI / 2, 2 * M_PI);
  addArc(path, maxX - r, maxY - r, r, 0, M_PI / 2);
  addArc(path, minX + r, maxY - r, r, M_PI / 2, M_PI);
  addArc(path, minX + r, minY + r, r, M_PI, 3 * M_PI / 2);
  path.closeSubpath();
}
