/*
 * Turns a "points" text into an outline of straight lines and keeps it for the base class to draw.
 * The static reader is shared with SVGPolygon, whose flags differ: it closes the outline and
 * tolerates an unpaired last number.
 */
#include "SVGPolyline.h"

std::optional<QPainterPath> SVGPolyline::copyPathFromPointsString(const QString& text, bool close,
                                                                  bool refuseOddPiece) {
  const QStringList pieces = splitAtCommaOrSpace(text);
  // This count still includes empty pieces; the numbers left after filtering are counted again
  // below.
  if (pieces.size() < 2) return std::nullopt;
  QStringList numbers;
  for (const QString& piece : pieces) {
    if (!piece.isEmpty()) numbers.append(piece);
  }
  if (numbers.size() % 2 != 0 && refuseOddPiece) return std::nullopt;
  if (numbers.size() < 2) return std::nullopt;
  QPainterPath path;
  // Stops before an unpaired number: with five numbers the pairs start at 0 and 2, and 4 fails the
  // test.
  for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) {
    const QPointF p(numberFromString(numbers[i]), numberFromString(numbers[i + 1]));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  if (close) path.closeSubpath();
  return path;
}

bool SVGPolyline::parseSVGElement(const SVGAttributes& attributes) {
  const QString points = attributes.value(QStringLiteral("points"));
  if (points.isEmpty()) return false;
  setPrivatePath(copyPathFromPointsString(points, false, true));
  if (!path_) return false;
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

void SVGPolyline::setPrivatePath(std::optional<QPainterPath> path) {
  path_ = std::move(path);
  setPrivateCachedPath(std::nullopt);
}

std::optional<QPainterPath> SVGPolyline::newCachedPath() const { return path_; }

QRectF SVGPolyline::boundingBox() const { return path_ ? path_->boundingRect() : QRectF(); }

std::unique_ptr<SVGStandardElement> SVGPolyline::copyWithZone() const {
  return std::unique_ptr<SVGStandardElement>(new SVGPolyline(*this));
}
