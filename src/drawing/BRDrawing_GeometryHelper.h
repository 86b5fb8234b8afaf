#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

// Vectors, distances, angles, segment intersection, fitting and centring rectangles and the text
// forms of points and rectangles, in a y-up plane. Results marked float in the names' callers are
// computed and rounded in single precision as stated per method. Stateless.
class BRDrawing_GeometryHelper {
 public:
  BRDrawing_GeometryHelper() = delete;

  static float angleOfRay(const QPointF& v);  // (−π, π]; the zero vector gives π
  static float dotProductWithPointSecondPoint(const QPointF& a, const QPointF& b);
  // Distance from p to the segment a–b; the largest float for a zero-length segment.
  static float distanceOfPointToLineOriginAbsoluteDestination(const QPointF& p, const QPointF& a,
                                                              const QPointF& b);
  // The first nearest point; (0, 0) and a log line for an empty list.
  static QPointF nearestPointInArrayFromPoint(const QList<QPointF>& points, const QPointF& p);
  static float distanceOfPointToPoint(const QPointF& a, const QPointF& b);
  // The crossing of segments A–B and C–D (ends included), or (0, 0).
  static QPointF intersectLineStartPointEndPointWithLineStartPointEndPoint(const QPointF& a,
                                                                           const QPointF& b,
                                                                           const QPointF& c,
                                                                           const QPointF& d);
  static QPointF scaleVectorBy(const QPointF& v, float f);
  static float length(const QPointF& v);
  static QPointF normalize(const QPointF& v);
  static QPointF flipBy90Degrees(const QPointF& v);
  static QPointF multipyVectorWithVector(const QPointF& a, const QPointF& b);
  static QPointF addVectorToVector(const QPointF& a, const QPointF& b);
  static QRectF centerRectInRect(const QRectF& inner, const QRectF& outer);
  static QRectF scaledRectInBoundsSize(const QRectF& bounds, const QSizeF& size);
  static QRectF fittedRectInBoundsSize(const QRectF& bounds, const QSizeF& size);
  static QSizeF proportionallyScaleSizeToFitInSize(const QSizeF& size, const QSizeF& target);
  static QPointF rotatePointAroundPointWithDegrees(const QPointF& p, const QPointF& c,
                                                   double degrees);
  static QRectF boundsOfPoints(const QList<QPointF>& points);
  static QPointF findNearestPointOnRectangleForPoint(const QRectF& rect, const QPointF& p);
  static QRectF scaleRectByFactor(const QRectF& rect, float f);
  static QRectF roundRect(const QRectF& rect);
  // "{{x, y}, {w, h}}" and "{x, y}": numbers in order, missing ones 0; shortest round-trip form.
  static QRectF rectFromString(const QString& text);
  static QString stringFromRect(const QRectF& rect);
  static QPointF pointFromString(const QString& text);
  static QString stringFromPoint(const QPointF& p);
};
