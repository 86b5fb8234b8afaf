#pragma once

#include "SVGStandardElement.h"

// An "ellipse" element.
class SVGEllipse : public SVGStandardElement {
 public:
  SVGEllipse() = default;

  // False when any of "cx", "cy", "rx", "ry" is missing.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::optional<QPainterPath> newCachedPath() const override;
  QRectF boundingBox() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

 private:
  SVGEllipse(const SVGEllipse& other) = default;

  QPointF middle_;
  double radius_x_ = 0.0;
  double radius_y_ = 0.0;
};
