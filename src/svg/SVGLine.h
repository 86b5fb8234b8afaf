#pragma once

#include "SVGStandardElement.h"

// A "line" element: stroked only, black unless the element itself sets a stroke colour.
class SVGLine : public SVGStandardElement {
 public:
  SVGLine() = default;

  // Reads "x1", "y1", "x2", "y2" (default 0). Always true.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  void drawInCGContext(QPainter& context) const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  QPointF startPoint() const { return startPoint_; }
  QPointF endPoint() const { return endPoint_; }

 private:
  SVGLine(const SVGLine& other) = default;

  QPointF startPoint_;
  QPointF endPoint_;
};
