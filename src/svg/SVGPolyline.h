#pragma once

#include "SVGStandardElement.h"

// A "polyline" element: an open outline through its points.
class SVGPolyline : public SVGStandardElement {
 public:
  SVGPolyline() = default;

  // False for missing or empty "points" or a text that gives no path.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  std::optional<QPainterPath> newCachedPath() const override;
  QRectF boundingBox() const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // The outline of a points text split at commas and spaces (empty pieces skipped): pairs of
  // numbers, a move then lines, closed when `close`. None for fewer than two pieces or no pair;
  // an unpaired last number gives none when `refuseOddPiece`, else it is ignored.
  static std::optional<QPainterPath> copyPathFromPointsString(const QString& text, bool close,
                                                              bool refuseOddPiece);
  const std::optional<QPainterPath>& path() const { return path_; }

 protected:
  SVGPolyline(const SVGPolyline& other) = default;
  void setPrivatePath(std::optional<QPainterPath> path);

 private:
  std::optional<QPainterPath> path_;
};
