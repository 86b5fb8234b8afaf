#pragma once

#include "SVGText.h"

// A "tspan" element: drawn like a text inside its parent text's coordinates; takes its fill
// reference, fill opacity and fill colour from the parent text when it sets none (nothing else).
class SVGTextTSpan : public SVGText {
 public:
  SVGTextTSpan() = default;

  QString fillURL() const override;
  double fillOpacity() const override;
  QColor fillColor() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // The text or span this span is attached to (not owned); null outside a text.
  SVGText* super_SVGText() const { return super_SVGText_; }
  void setSuper_SVGText(SVGText* text) { super_SVGText_ = text; }

 private:
  SVGTextTSpan(const SVGTextTSpan& other);

  SVGText* super_SVGText_ = nullptr;
};
