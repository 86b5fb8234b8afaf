/*
 * Reads an element's style and transform, resolves what it leaves unset through its groups, and
 * paints its outline. parseSVGElement fills the element's own fields, where an invalid colour, an
 * empty URL, a negative opacity or an empty width stands for "not set". The getters answer from
 * those fields or climb superGroup_. drawInCGContext takes the outline from cachedPath, which
 * subclasses supply through newCachedPath, and paints the fill before the stroke, so the stroke
 * lies on top.
 */
#include "SVGStandardElement.h"

#include "SVGGroup.h"
#include "SVGLinearGradient.h"
#include "SVGRadialGradient.h"
#include "SVGSolidColor.h"

#include <QtCore/QStringList>
#include <QtGui/QBrush>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// Core Graphics' default miter limit (miter length / stroke width). Qt measures its limit from
// the join point in stroke widths, half of that ratio.
constexpr double kMiterLimit = 10.0;

// "url(#a) red" gives "a". Without a "#" indexOf answers -1, so the text is taken from its start.
QString referenceName(const QString& value) {
  qsizetype hash = value.indexOf(u'#');
  QString rest = value.mid(hash + 1);
  const qsizetype close = rest.indexOf(u')');
  if (close >= 0) rest.truncate(close);
  return rest;
}

}  // namespace

// Written out because superGroup_ must not be copied: the copy belongs to no group yet, and until
// it does its unset values resolve to the defaults. A new field has to be added to this list by
// hand.
SVGStandardElement::SVGStandardElement(const SVGStandardElement& other)
    : SVGBasisElement(other),
      strokeForbidden_(other.strokeForbidden_),
      strokeColor_(other.strokeColor_),
      strokeOpacity_(other.strokeOpacity_),
      strokeURL_(other.strokeURL_),
      fillForbidden_(other.fillForbidden_),
      fillColor_(other.fillColor_),
      fillOpacity_(other.fillOpacity_),
      fillURL_(other.fillURL_),
      inheritOpacity_(other.inheritOpacity_),
      opacity_(other.opacity_),
      strokeWidth_(other.strokeWidth_),
      lineCapStyle_(other.lineCapStyle_),
      lineJoinStyle_(other.lineJoinStyle_),
      hasRefTransform_(other.hasRefTransform_),
      affineTransform_(other.affineTransform_),
      superGroup_(nullptr),
      cachedPath_(other.cachedPath_) {}

SVGAttributes SVGStandardElement::attributesWithStyle(const SVGAttributes& attributes) {
  const QString style = attributes.value(QStringLiteral("style"));
  if (style.isEmpty()) return attributes;
  SVGAttributes result = attributes;
  const QStringList declarations = style.split(u';');
  for (const QString& declaration : declarations) {
    const QStringList pieces = declaration.split(u':');
    // insert replaces an existing key, so the style wins over the attribute: fill="red" with
    // style="fill:blue" gives blue. A declaration with a second colon splits into three pieces and
    // is skipped.
    if (pieces.size() == 2 && !pieces[0].isEmpty() && !pieces[1].isEmpty()) {
      result.insert(pieces[0], pieces[1]);
    }
  }
  return result;
}

bool SVGStandardElement::parseSVGElement(const SVGAttributes& attributes) {
  const SVGAttributes attrs = attributesWithStyle(attributes);

  strokeWidth_.reset();
  const QString width = attrs.value(QStringLiteral("stroke-width"));
  if (!width.isEmpty()) {
    const double w = numberFromString(width);
    // A negative width or NaN stays unset, so strokeWidth() asks the group instead.
    if (w >= 0.0) strokeWidth_ = float(w);
  }

  strokeForbidden_ = false;
  // -1 marks an opacity as not set; the getters take any value below 0 that way and go on to the
  // group.
  strokeOpacity_ = -1.0;
  fillForbidden_ = false;
  fillOpacity_ = -1.0;
  strokeURL_.clear();
  const QString stroke = attrs.value(QStringLiteral("stroke"));
  if (!stroke.isEmpty()) {
    if (stroke == QLatin1String("none")) {
      strokeForbidden_ = true;
    } else if (stroke.startsWith(QLatin1String("url(#"))) {
      const QString name = referenceName(stroke);
      if (!name.isEmpty()) strokeURL_ = name;
    } else {
      const QColor color = copyColorFromString(stroke);
      // A text that gives no valid colour is not stored, so it never replaces a colour with an
      // invalid one.
      if (color.isValid()) strokeColor_ = color;
    }
  }

  fillURL_.clear();
  const QString fill = attrs.value(QStringLiteral("fill"));
  if (!fill.isEmpty()) {
    if (fill == QLatin1String("none")) {
      fillForbidden_ = true;
    } else if (fill.startsWith(QLatin1String("url(#"))) {
      const QString name = referenceName(fill);
      if (!name.isEmpty()) fillURL_ = name;
    } else {
      const QColor color = copyColorFromString(fill);
      if (color.isValid()) fillColor_ = color;
    }
  }

  const QString fillOpacity = attrs.value(QStringLiteral("fill-opacity"));
  // Stored without limits: a negative number then counts as not set, and paintColor treats a total
  // of 1 or more as opaque paint.
  if (!fillOpacity.isEmpty()) fillOpacity_ = numberFromString(fillOpacity);
  const QString strokeOpacity = attrs.value(QStringLiteral("stroke-opacity"));
  if (!strokeOpacity.isEmpty()) strokeOpacity_ = numberFromString(strokeOpacity);

  const auto cap = attrs.constFind(QStringLiteral("stroke-linecap"));
  // Codes: 0 butt, 1 round, 2 square, 3 inherit. A missing attribute or an unknown word leaves the
  // field as it was.
  if (cap != attrs.constEnd()) {
    if (*cap == QLatin1String("round"))
      lineCapStyle_ = 1;
    else if (*cap == QLatin1String("square"))
      lineCapStyle_ = 2;
    else if (*cap == QLatin1String("inherit"))
      lineCapStyle_ = 3;
    else if (*cap == QLatin1String("butt"))
      lineCapStyle_ = 0;
  }

  const QString join = attrs.value(QStringLiteral("stroke-linejoin"));
  // Codes: 0 miter, 1 round, 2 bevel, 3 inherit. Unlike the cap, a missing join is set to inherit
  // here.
  if (join.isEmpty())
    lineJoinStyle_ = 3;
  else if (join == QLatin1String("round"))
    lineJoinStyle_ = 1;
  else if (join == QLatin1String("inherit"))
    lineJoinStyle_ = 3;
  else if (join == QLatin1String("bevel"))
    lineJoinStyle_ = 2;
  else if (join == QLatin1String("miter"))
    lineJoinStyle_ = 0;

  // Cleared before the transform is read, because a "ref" item sets it again.
  hasRefTransform_ = false;
  const QString transformText = attrs.value(QStringLiteral("transform"));
  if (!transformText.isEmpty()) parseTransformString(transformText);

  inheritOpacity_ = false;
  opacity_ = 1.0;
  const QString opacity = attrs.value(QStringLiteral("opacity"));
  if (!opacity.isEmpty()) {
    if (opacity == QLatin1String("inherit")) {
      inheritOpacity_ = true;
    } else {
      const double value = numberFromString(opacity);
      // NaN is tested first because std::clamp would hand it back; 1.7 becomes 1.
      opacity_ = std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
    }
  }
  return true;
}

// ---- resolved values ----

bool SVGStandardElement::fillForbidden() const {
  // The element's own "none" comes first, then its own colour, which ends the search. Otherwise
  // the nearest group decides, and without a group the fill is allowed.
  if (fillForbidden_) return true;
  if (fillColor_.isValid()) return false;
  return superGroup_ ? superGroup_->fillForbidden() : false;
}

bool SVGStandardElement::strokeForbidden() const {
  if (strokeForbidden_) return true;
  if (strokeColor_.isValid() || !strokeURL_.isEmpty()) return false;
  // The call is virtual, so a climb that reaches SVGRootGroup gets its stricter answer: no stroke
  // unless the root has a stroke colour.
  return superGroup_ ? superGroup_->strokeForbidden() : false;
}

QColor SVGStandardElement::fillColor() const {
  if (fillColor_.isValid()) return fillColor_;
  return superGroup_ ? superGroup_->fillColor() : QColor();
}

QColor SVGStandardElement::strokeColor() const {
  if (strokeColor_.isValid()) return strokeColor_;
  return superGroup_ ? superGroup_->strokeColor() : QColor();
}

QString SVGStandardElement::fillURL() const {
  if (!fillURL_.isEmpty()) return fillURL_;
  // An own colour hides a group's reference: a red element in a group filled by a gradient has to
  // stay red.
  if (fillColor_.isValid()) return {};
  return superGroup_ ? superGroup_->fillURL() : QString();
}

QString SVGStandardElement::strokeURL() const {
  if (!strokeURL_.isEmpty()) return strokeURL_;
  if (strokeColor_.isValid()) return {};
  return superGroup_ ? superGroup_->strokeURL() : QString();
}

double SVGStandardElement::fillOpacity() const {
  // The nearest value set wins and is not multiplied: 0.8 in a group with 0.5 gives 0.8.
  if (fillOpacity_ >= 0.0) return fillOpacity_;
  return superGroup_ ? superGroup_->fillOpacity() : 1.0;
}

double SVGStandardElement::strokeOpacity() const {
  if (strokeOpacity_ >= 0.0) return strokeOpacity_;
  return superGroup_ ? superGroup_->strokeOpacity() : 1.0;
}

std::optional<float> SVGStandardElement::strokeWidth() const {
  if (strokeWidth_) return strokeWidth_;
  // An empty result means that no width was set on the way up; setStrokeStyleForContext then uses
  // 1.
  return superGroup_ ? superGroup_->strokeWidth() : std::nullopt;
}

int SVGStandardElement::lineCapStyle() const {
  if (lineCapStyle_ != kInheritStyle) return lineCapStyle_;
  return superGroup_ ? superGroup_->lineCapStyle() : 0;
}

int SVGStandardElement::lineJoinStyle() const {
  if (lineJoinStyle_ != kInheritStyle) return lineJoinStyle_;
  return superGroup_ ? superGroup_->lineJoinStyle() : 0;
}

// Multiplies down the groups, unlike the fill and stroke opacities: 0.5 in a group with 0.5 gives
// 0.25, while "inherit" gives the group's 0.5.
double SVGStandardElement::opacityToDraw() const {
  const double parent = superGroup_ ? superGroup_->opacityToDraw() : 1.0;
  return inheritOpacity_ ? parent : parent * opacity_;
}

QTransform SVGStandardElement::transform() const {
  // A "ref" transform was already built from baseTransform(), so applying the groups again would
  // count them twice.
  if (hasRefTransform_ || !superGroup_) return affineTransform_;
  // QTransform maps row vectors: "own, then parent" is own * parent.
  return affineTransform_ * superGroup_->transform();
}

QTransform SVGStandardElement::baseTransform() const {
  // Climbs to the outermost group and answers with its own matrix; the transforms of the groups
  // between are left out.
  return superGroup_ ? superGroup_->baseTransform() : affineTransform_;
}

const SVGDefinition* SVGStandardElement::defObjectForKey(const QString& name) const {
  // Passes the name up the groups. Null means the name was not found or there is no group to ask.
  return superGroup_ ? superGroup_->defObjectForKey(name) : nullptr;
}

std::optional<QPainterPath> SVGStandardElement::newCachedPath() const { return std::nullopt; }

QRectF SVGStandardElement::boundingBox() const { return {}; }

const std::optional<QPainterPath>& SVGStandardElement::cachedPath() const {
  // Built on first use. An empty result is not remembered, so an element without an outline asks
  // newCachedPath again on each call.
  if (!cachedPath_) {
    cachedPath_ = newCachedPath();
    if (cachedPath_) cachedPath_->setFillRule(Qt::WindingFill);
  }
  return cachedPath_;
}

std::unique_ptr<SVGStandardElement> SVGStandardElement::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGStandardElement(*this));
}

// ---- set-up ----

QColor SVGStandardElement::paintColor(bool forbidden, const QColor& preferred, const QColor& own,
                                      bool hasParent, double alpha, bool stroke) const {
  // Tries the preferred colour, then the element's own, then the group's. An invalid colour as the
  // result tells the callers to paint nothing.
  if (forbidden) return {};
  QColor color = preferred;
  if (!color.isValid()) color = own;
  if (!color.isValid() && hasParent)
    color = stroke ? superGroup_->strokeColor() : superGroup_->fillColor();
  if (!color.isValid()) return {};
  // Written as a negation so that NaN also ends here, like an alpha of 0 or less.
  if (!(alpha > 0.0)) return {};
  // Below 1 the given alpha replaces the colour's own; at 1 or more the colour keeps the alpha it
  // came with.
  if (alpha < 1.0) color.setAlphaF(float(alpha));
  return color;
}

bool SVGStandardElement::setFillStyleForContext(QPainter& context, const QColor& preferred) const {
  // Passes only the element's own flag; drawInCGContext has already asked fillForbidden(), which
  // includes the groups.
  const QColor color = paintColor(fillForbidden_, preferred, fillColor_, superGroup_ != nullptr,
                                  fillOpacity() * opacityToDraw(), false);
  if (!color.isValid()) return false;
  context.setBrush(color);
  return true;
}

bool SVGStandardElement::setStrokeStyleForContext(QPainter& context,
                                                  const QColor& preferred) const {
  // As with the fill, the alpha is the stroke's opacity times the opacity multiplied down the
  // groups. The pen is left on the painter for strokeOutlineInContext to read.
  const QColor color = paintColor(strokeForbidden_, preferred, strokeColor_, superGroup_ != nullptr,
                                  strokeOpacity() * opacityToDraw(), true);
  if (!color.isValid()) return false;
  const std::optional<float> width = strokeWidth();
  QPen pen(color);
  pen.setWidthF(width ? double(*width) : 1.0);
  switch (lineCapStyle()) {
    case 1:
      pen.setCapStyle(Qt::RoundCap);
      break;
    case 2:
      pen.setCapStyle(Qt::SquareCap);
      break;
    default:
      pen.setCapStyle(Qt::FlatCap);
      break;
  }
  switch (lineJoinStyle()) {
    case 1:
      pen.setJoinStyle(Qt::RoundJoin);
      break;
    case 2:
      pen.setJoinStyle(Qt::BevelJoin);
      break;
    default:
      pen.setJoinStyle(Qt::SvgMiterJoin);
      break;
  }
  pen.setMiterLimit(kMiterLimit / 2.0);
  context.setPen(pen);
  return true;
}

bool SVGStandardElement::fillPathWithLinearGradientInContext(const QPainterPath& outline,
                                                             const SVGLinearGradient* gradient,
                                                             QPainter& context) const {
  // False sends the caller on to a plain colour. True means the fill is settled, even where
  // nothing gets painted.
  if (!gradient || gradient->countOfStops() == 0) return false;
  const QGradientStops stops = gradient->gradientStops();
  QLinearGradient linear;
  linear.setSpread(QGradient::PadSpread);
  QTransform brushTransform;
  if (gradient->userSpaceOnUse()) {
    linear.setStart(gradient->p1());
    linear.setFinalStop(gradient->p2());
  } else {
    // The points are fractions of the bounding box. With the box (10, 20, 30 x 40), (0, 0) to (1,
    // 0) becomes (10, 20) to (40, 20), so dx is 30 and dy is 0.
    const QRectF box = boundingBox();
    const QPointF start(box.x() + gradient->p1().x() * box.width(),
                        box.y() + gradient->p1().y() * box.height());
    const QPointF end(box.x() + gradient->p2().x() * box.width(),
                      box.y() + gradient->p2().y() * box.height());
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    // Maps a unit square onto the span between the two points. A zero difference is scaled by 1,
    // since a scale of 0 would make the matrix singular; the final stop below gets 0 on that axis
    // instead.
    brushTransform = QTransform::fromScale(dx == 0.0 ? 1.0 : dx, dy == 0.0 ? 1.0 : dy) *
                     QTransform::fromTranslate(start.x(), start.y());
    linear.setStart(0.0, 0.0);
    linear.setFinalStop(dx == 0.0 ? 0.0 : 1.0, dy == 0.0 ? 0.0 : 1.0);
  }
  if (stops.isEmpty()) return true;  // every stop without colour: nothing to paint
  linear.setStops(stops);
  QBrush brush(linear);
  brush.setTransform(brushTransform);
  // One infinite or NaN term makes the whole sum non-finite, so a single test covers all four.
  if (!brushTransform.isInvertible() || !std::isfinite(brushTransform.m11() + brushTransform.m22() +
                                                       brushTransform.dx() + brushTransform.dy())) {
    return true;
  }
  context.fillPath(outline, brush);
  return true;
}

bool SVGStandardElement::fillPathWithRadialGradientInContext(const QPainterPath& outline,
                                                             const SVGRadialGradient* gradient,
                                                             QPainter& context) const {
  if (!gradient || gradient->countOfStops() == 0) return false;
  const QGradientStops stops = gradient->gradientStops();
  // There are stops, but none that can be painted: the fill counts as done and no plain colour
  // replaces it.
  if (stops.isEmpty()) return true;
  QRadialGradient radial(gradient->middle(), gradient->radius(), gradient->focalPoint(), 0.0);
  radial.setSpread(QGradient::PadSpread);
  radial.setStops(stops);
  QBrush brush(radial);
  if (!gradient->userSpaceOnUse()) {
    // The scale stretches the circle into an ellipse when the box is not square: centre (0.5, 0.5)
    // and radius 0.5 in the box (10, 20, 100 x 50) give centre (60, 45) and radii 50 and 25.
    const QRectF box = boundingBox();
    const QTransform t = QTransform::fromScale(box.width(), box.height()) *
                         QTransform::fromTranslate(box.x(), box.y());
    // A box without area has nothing to paint; a singular brush transform is not drawable.
    if (!t.isInvertible()) return true;
    brush.setTransform(t);
  }
  context.fillPath(outline, brush);
  return true;
}

// ---- drawing ----

void SVGStandardElement::strokeOutlineInContext(const QPainterPath& outline, QPainter& context) {
  // The painter flattens a stroke's curves in user units; with an icon scaled up that shows as
  // dents of half a pixel. The outline is built here with a tolerance of the device's pixels.
  const QPen pen = context.pen();
  if (pen.widthF() == 0.0) {
    // Width 0 is the thinnest line the device shows: Qt's cosmetic pen of one pixel.
    context.strokePath(outline, pen);
    return;
  }
  const QTransform& t = context.transform();
  // The root of the area factor serves as one length factor for both axes: a scale of 4 by 9 has
  // determinant 36 and gives 6.
  const double scale = std::sqrt(std::fabs(t.determinant()));
  QPainterPathStroker stroker;
  stroker.setWidth(pen.widthF());
  stroker.setCapStyle(pen.capStyle());
  stroker.setJoinStyle(pen.joinStyle());
  stroker.setMiterLimit(pen.miterLimit());
  // The tolerance is in user units, so it shrinks as the scale grows: at 6 it is about 0.042. At 1
  // or below the stroker keeps its default.
  if (std::isfinite(scale) && scale > 1.0) stroker.setCurveThreshold(0.25 / scale);
  QPainterPath stroke = stroker.createStroke(outline);
  // A stroke's outline can overlap itself; with the odd-even rule the overlaps would show as
  // holes.
  stroke.setFillRule(Qt::WindingFill);
  context.fillPath(stroke, pen.brush());
}

void SVGStandardElement::drawInCGContext(QPainter& context) const {
  const std::optional<QPainterPath>& outline = cachedPath();
  if (!outline) return;
  context.save();
  // The second argument combines this matrix with the painter's, so the scaling set up by the
  // caller stays in effect; save and restore keep the change from the next element.
  context.setTransform(transform(), true);

  if (!fillForbidden()) {
    bool done = false;
    QColor preferred;
    const QString url = fillURL();
    if (!url.isEmpty()) {
      // An unknown name gives null, and the casts of null give null too. done then stays false and
      // the plain colour is tried.
      const SVGDefinition* definition = defObjectForKey(url);
      if (const auto* linear = dynamic_cast<const SVGLinearGradient*>(definition)) {
        done = fillPathWithLinearGradientInContext(*outline, linear, context);
      } else if (const auto* radial = dynamic_cast<const SVGRadialGradient*>(definition)) {
        done = fillPathWithRadialGradientInContext(*outline, radial, context);
      } else if (const auto* solid = dynamic_cast<const SVGSolidColor*>(definition)) {
        // A solid colour is not painted here but passed on as the preferred one, so the opacities
        // apply to it as well.
        preferred = solid->color();
      }
    }
    if (!done && setFillStyleForContext(context, preferred)) {
      context.fillPath(*outline, context.brush());
    }
  }

  if (!strokeForbidden()) {
    QColor preferred;
    const QString url = strokeURL();
    if (!url.isEmpty()) {
      // Only a solid colour is taken from a stroke reference. With another definition preferred
      // stays invalid and paintColor turns to the plain colours.
      if (const auto* solid = dynamic_cast<const SVGSolidColor*>(defObjectForKey(url)))
        preferred = solid->color();
    }
    if (setStrokeStyleForContext(context, preferred)) strokeOutlineInContext(*outline, context);
  }
  context.restore();
}

// ---- transforms ----

QString SVGStandardElement::clearNumberString(const QString& text) {
  // Keeps only digits, points and signs, so "45deg" reads as "45" and a stray parenthesis
  // disappears.
  if (text.isEmpty()) return {};
  QString result;
  for (const QChar c : text) {
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+') result.append(c);
  }
  return result;
}

void SVGStandardElement::parseTransformString(const QString& text) {
  int depth = 0;
  bool closed = false;
  qsizetype itemStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A separator ends an item only outside parentheses and after a ")". In "translate(10 20)
    // scale(2)" the first space is inside and the second one splits; a space between a name and
    // its "(" does not.
    if ((c == u' ' || c == u',') && depth == 0 && closed) {
      const QString item = text.mid(itemStart, i - itemStart);
      if (!item.isEmpty()) parseSingleTransform(item);
      itemStart = i + 1;
      closed = false;
    }
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
      closed = true;
    }
  }
  // The last item has no separator after it and is read here; one whose parenthesis stays open is
  // dropped.
  if (depth == 0 && itemStart < text.size()) parseSingleTransform(text.mid(itemStart));
}

void SVGStandardElement::parseSingleTransform(const QString& item) {
  // The index found here is the case number in the switch below, so the two orders have to match,
  // and the loop's 7 is the number of names.
  static const char* const kNames[] = {"translate", "rotate", "scale", "skewX",
                                       "skewY",     "matrix", "ref"};
  int which = -1;
  for (int i = 0; i < 7; ++i) {
    if (item.startsWith(QLatin1String(kNames[i]))) {
      which = i;
      break;
    }
  }
  if (which < 0) return;
  const qsizetype nameLength = qsizetype(qstrlen(kNames[which]));
  // There must be room for the two parentheses after the name. "scale(2)" has 8 characters and a
  // name of 5, so the next line takes 1 character from index 6: "2".
  if (item.size() < nameLength + 2) return;
  const QString arguments = item.mid(nameLength + 1, item.size() - nameLength - 2);
  if (arguments.isEmpty()) return;
  const QStringList pieces = splitAtCommaOrSpace(arguments);
  const auto number = [](const QString& piece) {
    return numberFromString(clearNumberString(piece));
  };
  const auto count = pieces.size();

  // Items multiply from the left: for "translate(10 0) scale(2)" the point (1, 0) is first scaled
  // to (2, 0) and then moved to (12, 0). An early return below leaves affineTransform_ as it was.
  QTransform m;
  switch (which) {
    case 0:  // translate
      if (count < 1 || count > 2) return;
      m = QTransform::fromTranslate(number(pieces[0]), count > 1 ? number(pieces[1]) : 0.0);
      break;
    case 1: {  // rotate
      if (count < 1 || count > 3) return;
      const double angle = number(pieces[0]) * kDegreesToRadians;
      const double cx = count > 1 ? number(pieces[1]) : 0.0;
      const double cy = count > 2 ? number(pieces[2]) : 0.0;
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      const QTransform rotation(c, s, -s, c, 0.0, 0.0);
      // Moves the centre to the origin, rotates and moves back, read from left to right. With
      // "rotate(90 10 0)" the point (20, 0) becomes (10, 0), then (0, 10), then (10, 10).
      m = (cx != 0.0 || cy != 0.0)
              ? QTransform::fromTranslate(-cx, -cy) * rotation * QTransform::fromTranslate(cx, cy)
              : rotation;
      break;
    }
    case 2: {  // scale
      if (count < 1 || count > 2) return;
      const double sx = number(pieces[0]);
      // A single factor serves both axes, whereas a missing second number of "translate" is 0.
      m = QTransform::fromScale(sx, count > 1 ? number(pieces[1]) : sx);
      break;
    }
    case 3:  // skewX
      // The tangent is the share of y added to x: at 45 degrees (0, 10) goes to (10, 10). "skewY"
      // puts it in the other place and adds x to y.
      m = QTransform(1.0, 0.0, std::tan(number(arguments) * kDegreesToRadians), 1.0, 0.0, 0.0);
      break;
    case 4:  // skewY
      m = QTransform(1.0, std::tan(number(arguments) * kDegreesToRadians), 0.0, 1.0, 0.0, 0.0);
      break;
    case 5:  // matrix
      if (count != 6) return;
      m = QTransform(number(pieces[0]), number(pieces[1]), number(pieces[2]), number(pieces[3]),
                     number(pieces[4]), number(pieces[5]));
      break;
    default: {  // ref(svg, x, y)
      QStringList kept;
      for (const QString& piece : pieces) {
        // Empty pieces would count as arguments and shift the positions of x and y.
        if (!piece.isEmpty()) kept.append(piece);
      }
      if (kept.isEmpty() || kept.size() > 3 || kept[0] != QLatin1String("svg")) return;
      const double x = kept.size() > 1 ? number(kept[1]) : 0.0;
      const double y = kept.size() > 2 ? number(kept[2]) : 0.0;
      // Starts from the outermost matrix and replaces what earlier items built; items after it
      // multiply onto the result. The group has to be linked before this runs, as without one
      // baseTransform() answers with the element's own matrix.
      QTransform t = baseTransform();
      if (x != 0.0 || y != 0.0) t = t * QTransform::fromTranslate(x, y);
      affineTransform_ = t;
      hasRefTransform_ = true;
      // Returns past the multiplication below, because affineTransform_ has already been assigned.
      return;
    }
  }
  // The new item acts first: M followed by the transform so far.
  affineTransform_ = m * affineTransform_;
}
