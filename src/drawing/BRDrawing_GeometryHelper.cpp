/*
 * Stateless calculations on points, sizes and rectangles, with coordinates held in double and
 * chosen steps rounded to float. The larger operations build on the smaller ones: the
 * nearest-point search uses the point distance, and both fitting methods finish by centring their
 * result. Texts are read by collecting numbers in order, so braces and commas carry no meaning on
 * input.
 */
#include "BRDrawing_GeometryHelper.h"

#include <QtCore/QDebug>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <cfloat>
#include <cmath>

namespace {

// Marks where a double is cut to single precision. Moving or dropping one of these calls changes
// the last digits of results and can flip comparisons made on them.
float f32(double v) { return static_cast<float>(v); }

float floatDistance(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

QList<double> numbersIn(const QString& text) {
  // Finds numbers anywhere and skips all else: "{{1, 2}, {3, 4}}" gives 1, 2, 3, 4.
  static const QRegularExpression number(
      QStringLiteral("[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
  QList<double> out;
  auto it = number.globalMatch(text);
  while (it.hasNext()) out << it.next().captured(0).toDouble();
  return out;
}

// Uses the fewest digits that read back as the same double. Very large or small values may come
// out with an exponent, which numbersIn understands.
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

}  // namespace

float BRDrawing_GeometryHelper::angleOfRay(const QPointF& v) {
  const double eps = 1e-6f;
  // The divisor is kept at least 1e-6 away from zero, so a nearly vertical ray gives a steep angle
  // and no division by zero.
  if (v.x() > 0) return f32(std::atan(v.y() / std::max(v.x(), eps)));
  const float base = f32(std::atan(v.y() / std::min(v.x(), -eps)));
  // atan covers just the right half-plane, so rays to the left are turned by π towards their own
  // side. (-1, -1) gives π/4 - π = -3π/4.
  return f32(v.y() >= 0 ? base + M_PI : base - M_PI);
}

float BRDrawing_GeometryHelper::dotProductWithPointSecondPoint(const QPointF& a, const QPointF& b) {
  return f32(a.x() * b.x() + a.y() * b.y());
}

float BRDrawing_GeometryHelper::distanceOfPointToLineOriginAbsoluteDestination(const QPointF& p,
                                                                               const QPointF& a,
                                                                               const QPointF& b) {
  const float dx = f32(b.x() - a.x()), dy = f32(b.y() - a.y());
  // The huge result keeps a degenerate segment from winning a search for the smallest distance.
  if (dx == 0 && dy == 0) return FLT_MAX;
  // t is the position of the foot of the perpendicular along the segment, 0 at a and 1 at b. For p
  // (3, 4) and the segment (0, 0) to (10, 0), t is 0.3, the foot is (3, 0) and the distance 4.
  // Outside 0…1 the nearer end counts.
  const float t = f32(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / (dx * dx + dy * dy));
  if (t < 0) return floatDistance(f32(p.x() - a.x()), f32(p.y() - a.y()));
  if (t > 1) return floatDistance(f32(p.x() - b.x()), f32(p.y() - b.y()));
  const float fx = f32(a.x() + t * dx), fy = f32(a.y() + t * dy);
  return floatDistance(f32(p.x() - fx), f32(p.y() - fy));
}

QPointF BRDrawing_GeometryHelper::nearestPointInArrayFromPoint(const QList<QPointF>& points,
                                                               const QPointF& p) {
  float best = FLT_MAX;
  qsizetype index = -1;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const float d = distanceOfPointToPoint(points[i], p);
    // The strict comparison keeps the earlier of two equally near points. A distance that
    // overflows to infinity is not accepted, so index can stay -1 for a filled list too.
    if (d < best) {
      best = d;
      index = i;
    }
  }
  if (index < 0) {
    qWarning() << "No Points for distance measuring specified!";
    return QPointF(0, 0);
  }
  return points[index];
}

float BRDrawing_GeometryHelper::distanceOfPointToPoint(const QPointF& a, const QPointF& b) {
  return floatDistance(f32(b.x() - a.x()), f32(b.y() - a.y()));
}

QPointF BRDrawing_GeometryHelper::intersectLineStartPointEndPointWithLineStartPointEndPoint(
    const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d) {
  const QPointF r = b - a, s = d - c;
  // Cross product of the two directions; 0 means parallel, and overlapping segments on one line
  // also end here as (0, 0).
  const float den = f32(r.x() * s.y() - r.y() * s.x());
  if (den == 0) return QPointF(0, 0);
  // t runs along A–B and u along C–D; both must lie in 0…1. For (0, 0)–(4, 4) and (0, 4)–(4, 0),
  // den is -32, t and u are 0.5 and the crossing is (2, 2). A real crossing at the origin looks
  // the same as no crossing.
  const float t = f32((s.x() * (a.y() - c.y()) - s.y() * (a.x() - c.x())) / den);
  if (t < 0 || t > 1) return QPointF(0, 0);
  const float u = f32((r.x() * (a.y() - c.y()) - r.y() * (a.x() - c.x())) / den);
  if (u < 0 || u > 1) return QPointF(0, 0);
  return a + t * r;
}

QPointF BRDrawing_GeometryHelper::scaleVectorBy(const QPointF& v, float f) {
  return QPointF(v.x() * f, v.y() * f);
}

float BRDrawing_GeometryHelper::length(const QPointF& v) {
  if (v.x() == 0 && v.y() == 0) return 0;
  return std::sqrt(f32(v.x() * v.x() + v.y() * v.y()));
}

QPointF BRDrawing_GeometryHelper::normalize(const QPointF& v) {
  const float l = length(v);
  // The zero vector stays zero, which avoids dividing by 0. So does a vector so short that its
  // squared length rounds to 0 in float.
  return l == 0 ? QPointF(0, 0) : QPointF(v.x() / l, v.y() / l);
}

QPointF BRDrawing_GeometryHelper::flipBy90Degrees(const QPointF& v) {
  // A quarter turn clockwise in the y-up plane: (1, 0) becomes (0, -1).
  return QPointF(v.y(), -v.x());
}

QPointF BRDrawing_GeometryHelper::multipyVectorWithVector(const QPointF& a, const QPointF& b) {
  // Multiplies component by component and yields a vector; dotProductWithPointSecondPoint gives
  // the scalar product.
  return QPointF(a.x() * b.x(), a.y() * b.y());
}

QPointF BRDrawing_GeometryHelper::addVectorToVector(const QPointF& a, const QPointF& b) {
  return a + b;
}

QRectF BRDrawing_GeometryHelper::centerRectInRect(const QRectF& inner, const QRectF& outer) {
  // The position of inner is ignored and its size kept; if it is larger than outer, it overhangs
  // equally on both sides.
  return QRectF(outer.x() + outer.width() / 2 - inner.width() / 2,
                outer.y() + outer.height() / 2 - inner.height() / 2, inner.width(), inner.height());
}

QRectF BRDrawing_GeometryHelper::scaledRectInBoundsSize(const QRectF& bounds, const QSizeF& size) {
  // Enlarges as well as shrinks: 50×25 in bounds of 100×100 at the origin becomes 100×50 at (0,
  // 25).
  const QSizeF scaled = proportionallyScaleSizeToFitInSize(size, bounds.size());
  return centerRectInRect(QRectF(QPointF(0, 0), scaled), bounds);
}

QRectF BRDrawing_GeometryHelper::fittedRectInBoundsSize(const QRectF& bounds, const QSizeF& size) {
  double w = size.width(), h = size.height();
  const float a = f32(w / h);
  // Shrinks but does not enlarge, so 50×25 in 100×100 keeps its size.
  if (w > bounds.width()) {
    w = bounds.width();
    h = w / a;
    // Fitting the width may still leave too much height: 200×300 in 100×100 first becomes 100×150,
    // then about 66.7×100.
    if (h > bounds.height()) {
      h = bounds.height();
      w = a * h;
    }
  } else if (h > bounds.height()) {
    h = bounds.height();
    w = a * h;
  }
  return centerRectInRect(QRectF(0, 0, w, h), bounds);
}

QSizeF BRDrawing_GeometryHelper::proportionallyScaleSizeToFitInSize(const QSizeF& size,
                                                                    const QSizeF& target) {
  const float a = f32(size.width() / size.height());
  const float b = f32(target.width() / target.height());
  // A size relatively wider than the target is bound by the width, otherwise by the height; the
  // ratio a is kept in both cases.
  if (a > b) return QSizeF(target.width(), target.width() / a);
  return QSizeF(a * target.height(), target.height());
}

QPointF BRDrawing_GeometryHelper::rotatePointAroundPointWithDegrees(const QPointF& p,
                                                                    const QPointF& c,
                                                                    double degrees) {
  const double r = degrees / 360.0 * 2 * M_PI;
  const double dx = p.x() - c.x(), dy = p.y() - c.y();
  // Positive angles turn counter-clockwise with y up: (1, 0) around the origin by 90° lands at (0,
  // 1).
  return QPointF(dx * std::cos(r) - dy * std::sin(r) + c.x(),
                 dy * std::cos(r) + dx * std::sin(r) + c.y());
}

QRectF BRDrawing_GeometryHelper::boundsOfPoints(const QList<QPointF>& points) {
  double minX = 3.4028234663852886e38, minY = 3.4028234663852886e38, maxX = -10000.0,
         maxY = -10000.0;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    minY = std::min(minY, p.y());
    maxX = std::max(maxX, p.x());
    maxY = std::max(maxY, p.y());
  }
  return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QPointF BRDrawing_GeometryHelper::findNearestPointOnRectangleForPoint(const QRectF& rect,
                                                                      const QPointF& p) {
  // Normalising turns negative widths and heights around, so left and top are the smaller limits
  // that clamp needs.
  const QRectF r = rect.normalized();
  // An inside point is returned unchanged, not moved to an edge. Outside, each coordinate is
  // limited by itself: (15, 5) against a 10×10 rectangle at the origin gives (10, 5).
  if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom()) return p;
  return QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()));
}

QRectF BRDrawing_GeometryHelper::scaleRectByFactor(const QRectF& rect, float f) {
  // Scales the position too, so the rectangle moves towards or away from the coordinate origin.
  return QRectF(rect.x() * f, rect.y() * f, rect.width() * f, rect.height() * f);
}

QRectF BRDrawing_GeometryHelper::roundRect(const QRectF& rect) {
  // Position and size are rounded separately, halves away from zero, so the far edge can differ
  // from its own rounded value: x 0.4 and width 1.2 give 0 and 1, though the edge was at 1.6.
  return QRectF(std::roundf(f32(rect.x())), std::roundf(f32(rect.y())),
                std::roundf(f32(rect.width())), std::roundf(f32(rect.height())));
}

QRectF BRDrawing_GeometryHelper::rectFromString(const QString& text) {
  QList<double> n = numbersIn(text);
  while (n.size() < 4) n << 0.0;
  // Numbers after the fourth are ignored, and a text without any gives the zero rectangle.
  return QRectF(n[0], n[1], n[2], n[3]);
}

QString BRDrawing_GeometryHelper::stringFromRect(const QRectF& r) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}")
      .arg(shortest(r.x()), shortest(r.y()), shortest(r.width()), shortest(r.height()));
}

QPointF BRDrawing_GeometryHelper::pointFromString(const QString& text) {
  QList<double> n = numbersIn(text);
  while (n.size() < 2) n << 0.0;
  return QPointF(n[0], n[1]);
}

QString BRDrawing_GeometryHelper::stringFromPoint(const QPointF& p) {
  return QStringLiteral("{%1, %2}").arg(shortest(p.x()), shortest(p.y()));
}
