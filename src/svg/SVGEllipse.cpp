/*
 * Holds an ellipse as the centre and radii read from its attributes, and derives both its bounding
 * box and its path from them.
 */
#include "SVGEllipse.h"

bool SVGEllipse::parseSVGElement(const SVGAttributes& attributes) {
  // Checked before any field is written, so a refused element keeps its former geometry.
  for (const char* key : {"cx", "cy", "rx", "ry"}) {
    if (!attributes.contains(QLatin1String(key))) return false;
  }
  middle_ = QPointF(numberFromString(attributes.value(QStringLiteral("cx"))),
                    numberFromString(attributes.value(QStringLiteral("cy"))));
  radius_x_ = numberFromString(attributes.value(QStringLiteral("rx")));
  radius_y_ = numberFromString(attributes.value(QStringLiteral("ry")));
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

QRectF SVGEllipse::boundingBox() const {
  // Centre (10, 20) with radii 4 and 3 gives x 6, y 17, width 8, height 6.
  return QRectF(middle_.x() - radius_x_, middle_.y() - radius_y_, 2.0 * radius_x_, 2.0 * radius_y_);
}

std::optional<QPainterPath> SVGEllipse::newCachedPath() const {
  QPainterPath path;
  path.addEllipse(boundingBox());
  return path;
}

std::unique_ptr<SVGStandardElement> SVGEllipse::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGEllipse(*this));
}
