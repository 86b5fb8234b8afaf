#pragma once

#include "SVGBasisElement.h"

// One colour stop of a gradient: an offset (not limited) and a colour (invalid = none).
class SVGStop {
 public:
  SVGStop() = default;

  // Reads "offset" (a trailing "%" divides by 100), "stop-color" and "stop-opacity" (0..1 sets
  // the colour's alpha), with "style" declarations overriding attributes. Always true.
  bool parseSVGElement(const SVGAttributes& attributes);

  QColor color() const { return color_; }
  double offset() const { return offset_; }
  void setOffset(double offset) { offset_ = offset; }

 private:
  double offset_ = 0.0;
  QColor color_;
};
