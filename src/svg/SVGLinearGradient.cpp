#include "SVGLinearGradient.h"

namespace {
double numberOr(const SVGAttributes& attributes, const char* key, double fallback) {
  const auto it = attributes.constFind(QLatin1String(key));
  return it == attributes.constEnd() ? fallback : SVGBasisElement::numberFromString(*it);
}
}  // namespace

bool SVGLinearGradient::parseSVGElement(const SVGAttributes& attributes) {
  name_.clear();
  const QString id = attributes.value(QStringLiteral("id"));
  if (id.isEmpty()) return false;
  name_ = id;
  userSpaceOnUse_ =
      attributes.value(QStringLiteral("gradientUnits")) == QLatin1String("userSpaceOnUse");
  p1_ = QPointF(numberOr(attributes, "x1", 0.0), numberOr(attributes, "y1", 0.0));
  p2_ = QPointF(numberOr(attributes, "x2", 1.0), numberOr(attributes, "y2", 0.0));
  return true;
}
