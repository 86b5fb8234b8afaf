/*
 * Reads the document's size and view box and ends the climb for unset paint, as elements ask their
 * groups for what they lack.
 */
#include "SVGRootGroup.h"

bool SVGRootGroup::parseSVGElement(const SVGAttributes& attributes) {
  width_ = numberFromString(attributes.value(QStringLiteral("width")));
  height_ = numberFromString(attributes.value(QStringLiteral("height")));
  viewBox_ = QRectF();
  const auto viewBox = attributes.constFind(QStringLiteral("viewBox"));
  if (viewBox != attributes.constEnd()) {
    const QStringList pieces = splitAtCommaOrSpace(*viewBox);
    if (pieces.size() == 4) {
      viewBox_ = QRectF(numberFromString(pieces[0]), numberFromString(pieces[1]),
                        numberFromString(pieces[2]), numberFromString(pieces[3]));
    }
  }
  SVGGroup::parseSVGElement(attributes);
  // Has to follow the group's read, which settles the own fill values tested here.
  if (!ownFillForbidden() && !ownFillColor().isValid())
    setPrivateFillColor(CGColorWithRGBA(0, 0, 0, 1));
  return true;
}

bool SVGRootGroup::strokeForbidden() const {
  // Elements whose groups set no stroke either get their answer here, so they stay unstroked.
  return ownStrokeForbidden() || !ownStrokeColor().isValid();
}

std::unique_ptr<SVGStandardElement> SVGRootGroup::copyWithZone() const {
  std::unique_ptr<SVGRootGroup> copy(new SVGRootGroup(*this));
  copy->copyGroupContentFrom(*this);
  return copy;
}
