/*
 * Reads a circle's centre and radius from its attributes and derives its bounds and outline path
 * from them.
 */
#include "SVGCircle.h"

bool SVGCircle::parseSVGElement(const SVGAttributes& attributes) {
  if (!attributes.contains(QStringLiteral("r"))) return false;
  // A missing cx or cy is a null text, which numberFromString reads as 0.
  middle_ = QPointF(numberFromString(attributes.value(QStringLiteral("cx"))),
                    numberFromString(attributes.value(QStringLiteral("cy"))));
  radius_ = numberFromString(attributes.value(QStringLiteral("r")));
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

QRectF SVGCircle::boundingBox() const {
  return QRectF(middle_.x() - radius_, middle_.y() - radius_, 2.0 * radius_, 2.0 * radius_);
}

std::optional<QPainterPath> SVGCircle::newCachedPath() const {
  QPainterPath path;
  path.addEllipse(boundingBox());
  return path;
}

std::unique_ptr<SVGStandardElement> SVGCircle::copyWithZone() const {
  // The copy constructor is private, which rules out std::make_unique here.
  return std::unique_ptr<SVGStandardElement>(new SVGCircle(*this));
}
