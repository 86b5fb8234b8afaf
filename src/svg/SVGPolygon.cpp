/*
 * Reads a polygon through the polyline's points reader, asking for a closed outline, and has the
 * style read only once there is one.
 */
#include "SVGPolygon.h"

bool SVGPolygon::parseSVGElement(const SVGAttributes& attributes) {
  const QString points = attributes.value(QStringLiteral("points"));
  if (points.isEmpty()) return false;
  setPrivatePath(copyPathFromPointsString(points, true, false));
  if (!path()) return false;
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

std::unique_ptr<SVGStandardElement> SVGPolygon::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGPolygon(*this));
}
