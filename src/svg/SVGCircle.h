#pragma once

#include "SVGStandardElement.h"

// A "circle" element.
class SVGCircle : public SVGStandardElement {
 public:
  SVGCircle() = default;

  // False without an "r" attribute (an empty one gives radius 0).
  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::optional<QPainterPath> newCachedPath() const override;
  QRectF boundingBox() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  QPointF middle() const { return middle_; }
  double radius() const { return radius_; }

 private:
  SVGCircle(const SVGCircle& other) = default;

  QPointF middle_;
  double radius_ = 0.0;
};
