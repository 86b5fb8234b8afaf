/*
 * Reads a rectangle with its corner radii and builds its outline. The radii are settled while
 * reading, so newCachedPath only has to choose between a plain rectangle and one with four arcs.
 */
#include "SVGRect.h"

#include <algorithm>
#include <cmath>

bool SVGRect::parseSVGElement(const SVGAttributes& attributes) {
  const auto number = [&](const char* key) {
    return numberFromString(attributes.value(QLatin1String(key)));
  };
  rect_ = QRectF(number("x"), number("y"), number("width"), number("height"));
  // One positive side is enough to go on. The negated comparisons also treat NaN as not positive.
  if (!(rect_.width() > 0.0) && !(rect_.height() > 0.0)) return false;
  const double halfWidth = rect_.width() / 2.0;
  const double halfHeight = rect_.height() / 2.0;
  const QString rxText = attributes.value(QStringLiteral("rx"));
  const QString ryText = attributes.value(QStringLiteral("ry"));
  // The sign is dropped before the limit applies: a width of 10 with "rx" -8 gives 5.
  rx_ = rxText.isEmpty() ? 0.0 : std::min(std::fabs(numberFromString(rxText)), halfWidth);
  ry_ = ryText.isEmpty() ? 0.0 : std::min(std::fabs(numberFromString(ryText)), halfHeight);
  const bool bothPresent =
      attributes.contains(QStringLiteral("rx")) && attributes.contains(QStringLiteral("ry"));
  // A radius given alone serves both axes: "rx" 4 with a height of 6 gives ry_ 3. When both are
  // written, a zero stays and the corners are square.
  if ((rx_ == 0.0) != (ry_ == 0.0) && !bothPresent) {
    if (ry_ == 0.0)
      ry_ = std::min(rx_, halfHeight);
    else
      rx_ = std::min(ry_, halfWidth);
  }
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

std::optional<QPainterPath> SVGRect::newCachedPath() const {
  QPainterPath path;
  const double x = rect_.x();
  const double y = rect_.y();
  const double w = rect_.width();
  const double h = rect_.height();
  if (rx_ == 0.0 || ry_ == 0.0) {
    path.addRect(rect_);
    return path;
  }
  // Qt counts arc angles counter-clockwise on screen; these corners sweep clockwise in the
  // y-down space, so each quarter has a negative sweep starting at the negated angle.
  const auto corner = [&](double cx, double cy, double startDegrees) {
    path.arcTo(QRectF(cx - rx_, cy - ry_, 2.0 * rx_, 2.0 * ry_), -startDegrees, -90.0);
  };
  // Runs clockwise from the end of the top left corner; the last arc returns to this point.
  path.moveTo(x + rx_, y);
  path.lineTo(x + w - rx_, y);
  corner(x + w - rx_, y + ry_, -90.0);
  path.lineTo(x + w, y + h - ry_);
  corner(x + w - rx_, y + h - ry_, 0.0);
  path.lineTo(x + rx_, y + h);
  corner(x + rx_, y + h - ry_, 90.0);
  path.lineTo(x, y + ry_);
  corner(x + rx_, y + ry_, 180.0);
  return path;
}

QRectF SVGRect::boundingBox() const { return rect_; }

std::unique_ptr<SVGStandardElement> SVGRect::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGRect(*this));
}
