/*
 * Turns a gradient stop's attributes, with style declarations merged over them, into an offset and
 * a colour.
 */
#include "SVGStop.h"

#include "SVGStandardElement.h"

bool SVGStop::parseSVGElement(const SVGAttributes& attributes) {
  const SVGAttributes attrs = SVGStandardElement::attributesWithStyle(attributes);
  color_ = QColor();
  const QString offset = attrs.value(QStringLiteral("offset"));
  if (!offset.isEmpty()) {
    offset_ = SVGBasisElement::numberFromString(offset);
    // "25%" reads as 25 and becomes 0.25.
    if (offset.endsWith(u'%')) offset_ /= 100.0;
  }
  const QString stopColor = attrs.value(QStringLiteral("stop-color"));
  if (!stopColor.isEmpty()) color_ = SVGBasisElement::copyColorFromString(stopColor);
  const QString stopOpacity = attrs.value(QStringLiteral("stop-opacity"));
  // Opacity is stored as the colour's alpha, so stop-color is read first; without a valid colour
  // it is dropped.
  if (!stopOpacity.isEmpty() && color_.isValid()) {
    const double opacity = SVGBasisElement::numberFromString(stopOpacity);
    if (opacity >= 0.0 && opacity <= 1.0) color_.setAlphaF(float(opacity));
  }
  return true;
}
