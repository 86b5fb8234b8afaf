#include "SVGRadialGradient.h"

namespace {
double numberOr(const SVGAttributes& attributes, const char* key, double fallback) {
  const auto it = attributes.constFind(QLatin1String(key));
  return it == attributes.constEnd() ? fallback : SVGBasisElement::numberFromString(*it);
}
}  // namespace

bool SVGRadialGradient::parseSVGElement(const SVGAttributes& attributes) {
  name_.clear();
  const QString id = attributes.value(QStringLiteral("id"));
  if (id.isEmpty()) return false;
  name_ = id;
  userSpaceOnUse_ =
      attributes.value(QStringLiteral("gradientUnits")) == QLatin1String("userSpaceOnUse");
  const double cx = numberOr(attributes, "cx", 0.5);
  const double cy = numberOr(attributes, "cy", 0.5);
  const double r = numberOr(attributes, "r", 0.5);
  if (attributes.contains(QStringLiteral("r")) && r < 0.0) return false;
  middle_ = QPointF(cx, cy);
  focalPoint_ = QPointF(cx, cy);
  radius_ = r;
  if (attributes.contains(QStringLiteral("fx"))) focalPoint_.setX(numberOr(attributes, "fx", cx));
  if (attributes.contains(QStringLiteral("fy"))) focalPoint_.setY(numberOr(attributes, "fy", cy));
  return true;
}
