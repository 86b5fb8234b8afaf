#include "SVGRootGroup.h"

bool SVGRootGroup::parseSVGElement(const SVGAttributes& attributes) {
  width_ = numberFromString(attributes.value(QStringLiteral("width")));
  height_ = numberFromString(attributes.value(QStringLiteral("height")));
  viewBox_ = QRectF();
  const auto viewBox = attributes.constFind(QStringLiteral("viewBox"));
  if (viewBox != attributes.constEnd()) {
    QStringList pieces;
    QString current;
    for (const QChar c : *viewBox) {
      if (c == u',' || c == u' ') {
        pieces.append(current);
        current.clear();
      } else {
        current.append(c);
      }
    }
    pieces.append(current);
    if (pieces.size() == 4) {
      viewBox_ = QRectF(numberFromString(pieces[0]), numberFromString(pieces[1]), numberFromString(pieces[2]),
                        numberFromString(pieces[3]));
    }
  }
  SVGGroup::parseSVGElement(attributes);
  if (!ownFillForbidden() && !ownFillColor().isValid()) setPrivateFillColor(CGColorWithRGBA(0, 0, 0, 1));
  return true;
}

bool SVGRootGroup::strokeForbidden() const { return ownStrokeForbidden() || !ownStrokeColor().isValid(); }

std::unique_ptr<SVGStandardElement> SVGRootGroup::copyWithZone() const {
  std::unique_ptr<SVGRootGroup> copy(new SVGRootGroup(*this));
  copy->copyGroupContentFrom(*this);
  return copy;
}
