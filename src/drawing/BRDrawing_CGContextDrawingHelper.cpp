/*
 * Paints linear and radial gradients by pairing a Qt gradient with a path that limits where it
 * shows. The linear calls end in fillLinear, which fills a band reaching far out to both sides of
 * the axis; the radial calls end in one method that fills circles or a large square. Colour and
 * location lists pass through stopsFor first, and a mismatch ends the call before anything is
 * painted. The rectangle gradient derives its axis from an angle: a start corner picked by
 * quadrant and an end point found by crossing two lines.
 */
#include "BRDrawing_CGContextDrawingHelper.h"

#include "BRDrawing_ColorsHelper.h"

#include <QtCore/QDebug>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <cmath>

namespace {

// Stands in for infinity, in painter units: extended gradients and the sides of a band end at this
// reach.
constexpr double kFar = 1.0e5;

// On a count mismatch the stops stay untouched. Two empty lists count as a match and give true
// with no stops, so callers still have to deal with an empty result.
bool stopsFor(const QList<QColor>& colors, const QList<double>& locations, QGradientStops* stops) {
  if (colors.size() != locations.size()) {
    qWarning() << "Different Count of Colors and Locations passed to gradient";
    return false;
  }
  for (qsizetype i = 0; i < colors.size(); ++i) {
    // The location passes through float, so 0.1 arrives as about 0.1000000015. The clamp below
    // keeps it within 0 to 1, the range QGradient accepts.
    const double at = static_cast<float>(locations[i]);
    stops->append({std::clamp(at, 0.0, 1.0),
                   BRDrawing_ColorsHelper::createCGColorRefFromPlattformColor(colors[i])});
  }
  return true;
}

// Fills the band of the axis from→to between the start line (unless extended before) and the
// end line (unless extended after) with a padded linear gradient.
void fillLinear(QPainter& context, const QPointF& from, const QPointF& to,
                const QGradientStops& stops, bool before, bool after) {
  // Qt paints black to white when a gradient has no stops, so an empty list has to end here.
  if (stops.isEmpty()) return;
  QLinearGradient gradient(from, to);
  gradient.setStops(stops);
  gradient.setSpread(QGradient::PadSpread);
  QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  QPainterPath band;
  // Coinciding points give no direction, and the next step would divide by zero.
  if (len == 0) return;
  d /= len;
  // Unit normal of the axis. From (0,0) to (10,0), d is (1,0) and n is (0,1), so the band covers x
  // 0 to 10 and y -100000 to 100000. With `before` it starts at x = -100000 instead, and the pad
  // spread fills the added part with the first colour.
  const QPointF n(-d.y(), d.x());
  const QPointF a = before ? from - d * kFar : from;
  const QPointF b = after ? to + d * kFar : to;
  band.moveTo(a + n * kFar);
  band.lineTo(b + n * kFar);
  band.lineTo(b - n * kFar);
  band.lineTo(a - n * kFar);
  band.closeSubpath();
  context.save();
  context.setPen(Qt::NoPen);
  context.fillPath(band, gradient);
  context.restore();
}

}  // namespace

// Shifts the colour by fractions of the strength and keeps its alpha. A channel of 0.5 at strength
// 1 gives 0.6, 0.55, 0.45 and 0.75; the two middle stops lie so close together that they show as
// an edge halfway. With `w` set, blue ends at 0.6 instead of 0.75, which makes the bright end
// warmer.
QGradientStops BRDrawing_CGContextDrawingHelper::glossyStops(const QColor& color, float s, bool w) {
  double c[4];
  BRDrawing_ColorsHelper::getRGBAComponentsFromPlattformColor(c, color);
  const float k = w ? 0.1f : 0.25f;
  const float s10 = 0.1f * s, s05 = 0.05f * s, s25 = 0.25f * s, sk = k * s;
  auto make = [&](double r, double g, double b) {
    return BRDrawing_ColorsHelper::plattformColorWithRedGreenBlueAlpha(
        static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
        static_cast<float>(c[3]));
  };
  return {{0.0, make(c[0] + s10, c[1] + s10, c[2] + s10)},
          {static_cast<double>(0.499f), make(c[0] + s05, c[1] + s05, c[2] + s05)},
          {static_cast<double>(0.501f), make(c[0] - s05, c[1] - s05, c[2] - s05)},
          {1.0, make(c[0] + s25, c[1] + s25, c[2] + sk)}};
}

void BRDrawing_CGContextDrawingHelper::
    drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthAndAdjustWhitepointInContext(
        const QPointF& from, const QPointF& to, const QColor& color, float strength, bool adjust,
        QPainter& context) {
  fillLinear(context, from, to, glossyStops(color, strength, adjust), false, false);
}

void BRDrawing_CGContextDrawingHelper::
    drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthInContext(
        const QPointF& from, const QPointF& to, const QColor& color, float strength,
        QPainter& context) {
  drawGlossyGradientFromPointToPointWithPlattformColorAndGlossyStrengthAndAdjustWhitepointInContext(
      from, to, color, strength, true, context);
}

void BRDrawing_CGContextDrawingHelper::
    drawGradientFromPointToPointWithPlattformColorsAndLocationsInContext(
        const QPointF& from, const QPointF& to, const QList<QColor>& colors,
        const QList<double>& locations, QPainter& context) {
  drawGradientFromPointToPointWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
      from, to, colors, locations, context, false, false);
}

void BRDrawing_CGContextDrawingHelper::
    drawGradientFromPointToPointWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
        const QPointF& from, const QPointF& to, const QList<QColor>& colors,
        const QList<double>& locations, QPainter& context, bool before, bool after) {
  QGradientStops stops;
  if (!stopsFor(colors, locations, &stops)) return;
  fillLinear(context, from, to, stops, before, after);
}

void BRDrawing_CGContextDrawingHelper::
    drawGradientFromPointToPointWithPlattformStartColorAndPlattformEndColorInContext(
        const QPointF& from, const QPointF& to, const QColor& start, const QColor& end,
        QPainter& context) {
  fillLinear(context, from, to, {{0.0, start}, {1.0, end}}, false, false);
}

void BRDrawing_CGContextDrawingHelper::drawGradientInRectWithAngleClipToRectInContext(
    const QGradientStops& gradient, const QRectF& rect, double angle, bool clip,
    QPainter& context) {
  // The band is not bounded by the rectangle, so without the clip colour also lands beside it. The
  // clip narrows the existing one and stays on the painter after the call, as nothing here saves
  // or restores it.
  if (clip) context.setClipRect(rect, Qt::IntersectClip);
  fillLinear(context, startPointForDrawingGradientInRectWithAngle(rect, angle),
             stopPointForDrawingGradientInRectWithAngle(rect, angle), gradient, false, false);
}

void BRDrawing_CGContextDrawingHelper::
    drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContext(
        const QPointF& from, const QPointF& to, float r0, float r1, const QList<QColor>& colors,
        const QList<double>& locations, QPainter& context) {
  drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
      from, to, r0, r1, colors, locations, context, false, false);
}

void BRDrawing_CGContextDrawingHelper::
    drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
        const QPointF& from, const QPointF& to, float r0, float r1, const QList<QColor>& colors,
        const QList<double>& locations, QPainter& context, bool before, bool after) {
  QGradientStops stops;
  if (!stopsFor(colors, locations, &stops) || stops.isEmpty()) return;
  // Qt takes the outer circle first and the focal circle second, so the end circle comes before
  // the start circle: location 0 lies on the start circle, location 1 on the end circle.
  QRadialGradient gradient(to, r1, from, r0);
  gradient.setStops(stops);
  gradient.setSpread(QGradient::PadSpread);
  // Without extensions only the area the circles sweep is painted.
  QPainterPath area;
  if (after) {
    area.addRect(QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar));
  } else {
    area.addEllipse(to, r1, r1);
    area.addEllipse(from, r0, r0);
    // The two circles may overlap; the default odd-even rule would leave the overlap unpainted.
    area.setFillRule(Qt::WindingFill);
  }
  if (!before && r0 > 0) {
    QPainterPath inner;
    inner.addEllipse(from, r0, r0);
    // Radii 10 and 50 about one centre leave a ring. The disc is cut out only when the end circle
    // is larger: an end circle lying inside the start circle would lose the whole area.
    if (r1 > r0) area = area.subtracted(inner);
  }
  context.save();
  context.setPen(Qt::NoPen);
  context.fillPath(area, gradient);
  context.restore();
}

void BRDrawing_CGContextDrawingHelper::
    drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformStartColorAndPlattformEndColorInContext(
        const QPointF& from, const QPointF& to, float r0, float r1, const QColor& start,
        const QColor& end, QPainter& context) {
  drawRadialGradientFromCenterPointToCenterPointWithStartRadiusToEndRadiusWithPlattformColorsAndLocationsInContextDrawsBeforeStartPointDrawsAfterStartPoint(
      from, to, r0, r1, {start, end}, {0.0, 1.0}, context, false, false);
}

namespace {

// Brings an angle into one turn for the quadrant tests. 5π is 2.5 turns, loses 2 and gives π; -π/2
// has a ceiling of 0, gains one turn and gives 3π/2.
double normalisedAngle(double theta) {
  const double turn = 2 * M_PI;
  if (theta > turn)
    theta = theta - turn * std::floor(static_cast<float>(theta / turn));
  else if (theta < 0)
    theta = theta - turn * std::ceil(static_cast<float>(theta / turn)) + turn;
  // Exactly 2π passes both branches unchanged, and -2π comes out of the second as 2π; both become
  // 0 here.
  if (theta >= turn) theta -= turn;
  return theta;
}

}  // namespace

// Picks the corner that lies furthest back along the direction (sin t, -cos t). Angle 0 runs
// towards smaller y and so starts at bottom(), the larger y of a QRectF; π/2 runs towards larger
// x.
QPointF BRDrawing_CGContextDrawingHelper::startPointForDrawingGradientInRectWithAngle(
    const QRectF& r, double angle) {
  const double t = normalisedAngle(angle);
  if (t < M_PI / 2) return QPointF(r.left(), r.bottom());
  if (t < M_PI) return QPointF(r.left(), r.top());
  if (t < 3 * M_PI / 2) return QPointF(r.right(), r.top());
  return QPointF(r.right(), r.bottom());
}

QPointF BRDrawing_CGContextDrawingHelper::stopPointForDrawingGradientInRectWithAngle(
    const QRectF& r, double angle) {
  const double t = normalisedAngle(angle);
  QPointF corner;
  if (t < M_PI / 2)
    corner = QPointF(r.right(), r.top());
  else if (t < M_PI)
    corner = QPointF(r.right(), r.bottom());
  else if (t < 3 * M_PI / 2)
    corner = QPointF(r.left(), r.bottom());
  else
    corner = QPointF(r.left(), r.top());
  // The axis runs from the start corner along (s, -c); the second line passes through the opposite
  // corner at right angles to it. Their crossing puts the last colour exactly on that corner. For
  // a 100 by 50 rectangle at the origin and π/4, the start is (0,50), the corner (100,0) and the
  // stop (75,-25), which may lie outside the rectangle as here.
  const float s = std::sin(static_cast<float>(t)), c = std::cos(static_cast<float>(t));
  return intersectionPointForLine1DirectionVectorLocationVectorAndLine2DirectionVectorLocationVector(
      QPointF(s, -c), startPointForDrawingGradientInRectWithAngle(r, angle), QPointF(-c, -s),
      corner);
}

QPointF BRDrawing_CGContextDrawingHelper::
    intersectionPointForLine1DirectionVectorLocationVectorAndLine2DirectionVectorLocationVector(
        const QPointF& d1, const QPointF& l1, const QPointF& d2, const QPointF& l2) {
  double u;
  if (d1.x() != 0) {
    u = (l1.x() * d1.y() / d1.x() + (l2.y() - d1.y() * l2.x() / d1.x()) - l1.y()) /
        (d1.y() * d2.x() / d1.x() - d2.y());
  } else if (d1.y() != 0) {
    u = (l1.y() * d1.x() / d1.y() + (l2.x() - d1.x() * l2.y() / d1.y()) - l1.x()) /
        (d1.x() * d2.y() / d1.y() - d2.x());
  } else {
    qWarning() << "Direction could not have length 0!";
    return l2;
  }
  return l2 + u * d2;
}
