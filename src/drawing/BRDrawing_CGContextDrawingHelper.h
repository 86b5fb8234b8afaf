#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QGradient>

class QPainter;

// Linear and radial gradients from colour lists, the four-stop glossy gradient of one colour and
// linear gradients across a rectangle at an angle, drawn into a y-up painter. The painter's state
// (clip, transform) is left as it is, except the clip the rectangle gradient is asked to set.
class BRDrawing_CGContextDrawingHelper {
 public:
  BRDrawing_CGContextDrawingHelper() = delete;

  static void
  drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthAndAdjustWhitepointInContext(
      const QPointF& from, const QPointF& to, const QColor& color, float strength,
      bool adjustWhitepoint, QPainter& context);
  static void drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthInContext(
      const QPointF& from, const QPointF& to, const QColor& color, float strength,
      QPainter& context);
  // The four glossy stops of a colour (locations 0, 0.499, 0.501, 1).
  static QGradientStops glossyStops(const QColor& color, float strength, bool adjustWhitepoint);
  static void drawGradientFromPointToPointWithPlattformColorsAndLocationsInContext(
      const QPointF& from, const QPointF& to, const QList<QColor>& colors,
      const QList<double>& locations, QPainter& context);
  // Logs and draws nothing when the colour and location counts differ. Without an extension the
  // gradient stops at its start (end) line.
  static void
  drawGradientFromPointToPointWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
      const QPointF& from, const QPointF& to, const QList<QColor>& colors,
      const QList<double>& locations, QPainter& context, bool before, bool after);
  static void drawGradientFromPointToPointWithPlattformStartColorAndPlattformEndColorInContext(
      const QPointF& from, const QPointF& to, const QColor& start, const QColor& end,
      QPainter& context);
  static void drawGradientInRectWithAngleClipToRectInContext(const QGradientStops& gradient,
                                                             const QRectF& rect, double angle,
                                                             bool clip, QPainter& context);
  static void
  drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContext(
      const QPointF& from, const QPointF& to, float startRadius, float endRadius,
      const QList<QColor>& colors, const QList<double>& locations, QPainter& context);
  static void
  drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
      const QPointF& from, const QPointF& to, float startRadius, float endRadius,
      const QList<QColor>& colors, const QList<double>& locations, QPainter& context, bool before,
      bool after);
  static void
  drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformStartColorAndPlattformEndColorInContext(
      const QPointF& from, const QPointF& to, float startRadius, float endRadius,
      const QColor& start, const QColor& end, QPainter& context);
  static QPointF startPointForDrawingGradientInRectWithAngle(const QRectF& rect, double angle);
  static QPointF stopPointForDrawingGradientInRectWithAngle(const QRectF& rect, double angle);
  // The crossing of L1 + t·D1 and L2 + u·D2. A zero direction D1 logs and answers L2.
  static QPointF
  intersectionPointForLine1DirectionVectorLocationVectorAndLine2DirectionVectorLocationVector(
      const QPointF& d1, const QPointF& l1, const QPointF& d2, const QPointF& l2);
};
