/*
 * Reads a radial gradient's name, units, circle and focal point, in that order.
 */
#include "SVGRadialGradient.h"

bool SVGRadialGradient::parseSVGElement(const SVGAttributes& attributes) {
  name_.clear();
  const QString id = attributes.value(QStringLiteral("id"));
  if (id.isEmpty()) return false;
  name_ = id;
  userSpaceOnUse_ =
      attributes.value(QStringLiteral("gradientUnits")) == QLatin1String("userSpaceOnUse");
  const double cx = SVGBasisElement::numberAttribute(attributes, "cx", 0.5);
  const double cy = SVGBasisElement::numberAttribute(attributes, "cy", 0.5);
  const double r = SVGBasisElement::numberAttribute(attributes, "r", 0.5);
  // The name is already set when a negative radius ends the read, so the result has to be checked,
  // not the name.
  if (attributes.contains(QStringLiteral("r")) && r < 0.0) return false;
  middle_ = QPointF(cx, cy);
  focalPoint_ = QPointF(cx, cy);
  radius_ = r;
  // Each coordinate falls back alone: centre (0.3, 0.4) with only "fx" 0.6 gives (0.6, 0.4).
  if (attributes.contains(QStringLiteral("fx")))
    focalPoint_.setX(SVGBasisElement::numberAttribute(attributes, "fx", cx));
  if (attributes.contains(QStringLiteral("fy")))
    focalPoint_.setY(SVGBasisElement::numberAttribute(attributes, "fy", cy));
  return true;
}
