/*
 * Reads a line's two end points and strokes the segment between them, with a colour taken from the
 * element or from a named solid colour found through its groups.
 */
#include "SVGLine.h"

#include "SVGGroup.h"
#include "SVGSolidColor.h"

#include <QtGui/QPainter>

bool SVGLine::parseSVGElement(const SVGAttributes& attributes) {
  const auto number = [&](const char* key) {
    return numberFromString(attributes.value(QLatin1String(key)));
  };
  startPoint_ = QPointF(number("x1"), number("y1"));
  endPoint_ = QPointF(number("x2"), number("y2"));
  SVGStandardElement::parseSVGElement(attributes);
  // Has to follow the base parsing, which reads the element's own stroke; set earlier, the black
  // could not depend on it.
  if (!ownStrokeColor().isValid()) setPrivateStrokeColor(CGColorWithRGBA(0, 0, 0, 1));
  return true;
}

void SVGLine::drawInCGContext(QPainter& context) const {
  if (strokeForbidden()) return;
  QColor preferred;
  const QString url = strokeURL();
  if (!url.isEmpty()) {
    // A name that leads to a gradient or to nothing leaves the preferred colour invalid, and the
    // stroke style is then chosen without it.
    if (const auto* solid = dynamic_cast<const SVGSolidColor*>(defObjectForKey(url)))
      preferred = solid->color();
  }
  context.save();
  context.setTransform(transform(), true);
  QPainterPath path;
  path.moveTo(startPoint_);
  path.lineTo(endPoint_);
  if (setStrokeStyleForContext(context, preferred)) strokeOutlineInContext(path, context);
  context.restore();
}

std::unique_ptr<SVGStandardElement> SVGLine::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGLine(*this));
}
