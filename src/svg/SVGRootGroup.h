#pragma once

#include "SVGGroup.h"

// The group of the "svg" element: the document's size and view box. Fills black unless the
// root says otherwise, and forbids the stroke unless it sets its own stroke colour.
class SVGRootGroup : public SVGGroup {
 public:
  SVGRootGroup() = default;

  // Reads "width", "height", "viewBox" (four pieces split at commas and spaces, else the zero
  // rectangle) and the base attributes. Always true.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  bool strokeForbidden() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  double width() const { return width_; }
  double height() const { return height_; }
  QRectF viewBox() const { return viewBox_; }

 private:
  SVGRootGroup(const SVGRootGroup& other) = default;

  double width_ = 0.0;
  double height_ = 0.0;
  QRectF viewBox_;
};
