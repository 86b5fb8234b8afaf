/*
 * Reads a named colour, starting from an invalid colour and an empty name so that nothing from an
 * earlier read remains.
 */
#include "SVGSolidColor.h"

bool SVGSolidColor::parseSVGElement(const SVGAttributes& attributes) {
  color_ = QColor();
  name_.clear();
  const QString id = attributes.value(QStringLiteral("xml:id"));
  if (!id.isEmpty()) name_ = id;
  const QString solid = attributes.value(QStringLiteral("solid-color"));
  if (!solid.isEmpty()) color_ = SVGBasisElement::copyColorFromString(solid);
  const QString opacity = attributes.value(QStringLiteral("solid-opacity"));
  if (!opacity.isEmpty() && color_.isValid()) {
    const double a = SVGBasisElement::numberFromString(opacity);
    // An opacity outside 0..1 leaves the alpha that came with the colour.
    if (a >= 0.0 && a <= 1.0) color_.setAlphaF(float(a));
  }
  return true;
}
