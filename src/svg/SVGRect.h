#pragma once

#include "SVGStandardElement.h"

// A "rect" element, with corners rounded by rx and ry.
class SVGRect : public SVGStandardElement {
 public:
  SVGRect() = default;

  // False when width and height are both 0 or less (the style is then not read).
  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::optional<QPainterPath> newCachedPath() const override;
  // The stored rectangle, rounded corners or not.
  QRectF boundingBox() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  QRectF rect() const { return rect_; }
  double rx() const { return rx_; }
  double ry() const { return ry_; }

 private:
  SVGRect(const SVGRect& other) = default;

  QRectF rect_;
  double rx_ = 0.0;
  double ry_ = 0.0;
};
