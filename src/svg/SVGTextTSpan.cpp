/*
 * Resolves a span's fill values: its own first, then those of the text it hangs in, else its
 * group's or a default. The text is asked through virtual calls, so nested spans climb level by
 * level.
 */
#include "SVGTextTSpan.h"

#include "SVGGroup.h"

SVGTextTSpan::SVGTextTSpan(const SVGTextTSpan& other) : SVGText(other) {}

QString SVGTextTSpan::fillURL() const {
  if (!ownFillURL().isEmpty()) return ownFillURL();
  // An own colour must hide an inherited reference, because colorForText tries the reference
  // first.
  if (ownFillColor().isValid()) return {};
  if (super_SVGText_) return super_SVGText_->fillURL();
  return superGroup() ? superGroup()->fillURL() : QString();
}

double SVGTextTSpan::fillOpacity() const {
  if (ownFillOpacity() >= 0.0) return ownFillOpacity();
  if (super_SVGText_) return super_SVGText_->fillOpacity();
  return superGroup() ? superGroup()->fillOpacity() : 1.0;
}

QColor SVGTextTSpan::fillColor() const {
  if (ownFillColor().isValid()) return ownFillColor();
  if (super_SVGText_) return super_SVGText_->fillColor();
  return superGroup() ? superGroup()->fillColor() : QColor();
}

std::unique_ptr<SVGStandardElement> SVGTextTSpan::copyWithZone() const {
  std::unique_ptr<SVGTextTSpan> copy(new SVGTextTSpan(*this));
  copy->copyTextContentFrom(*this);
  return copy;
}
