#pragma once

#include "SVGPolyline.h"

// A "polygon" element: a closed outline through its points; an unpaired last number is ignored.
class SVGPolygon : public SVGPolyline {
 public:
  SVGPolygon() = default;

  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

 private:
  SVGPolygon(const SVGPolygon& other) = default;
};
