/*
 * Reads a linear gradient's name, coordinate mode and the two points of its axis.
 */
#include "SVGLinearGradient.h"

bool SVGLinearGradient::parseSVGElement(const SVGAttributes& attributes) {
  // Cleared first so that a refused element has no name, and a group files no definition without
  // one.
  name_.clear();
  const QString id = attributes.value(QStringLiteral("id"));
  if (id.isEmpty()) return false;
  name_ = id;
  userSpaceOnUse_ =
      attributes.value(QStringLiteral("gradientUnits")) == QLatin1String("userSpaceOnUse");
  // With no coordinates given, the axis runs from (0, 0) to (1, 0), left to right.
  p1_ = QPointF(SVGBasisElement::numberAttribute(attributes, "x1", 0.0),
                SVGBasisElement::numberAttribute(attributes, "y1", 0.0));
  p2_ = QPointF(SVGBasisElement::numberAttribute(attributes, "x2", 1.0),
                SVGBasisElement::numberAttribute(attributes, "y2", 0.0));
  return true;
}
