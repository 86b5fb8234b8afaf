#pragma once

#include "Layer.h"

#include <vector>

namespace kvp {

// A layer filled with a linear gradient of its colours at their locations (evenly spread when
// none are given), from the unit start point to the unit end point of its bounds, extended
// beyond both ends. The default runs from the bottom edge (0.5, 0) to the top edge (0.5, 1).
class GradientLayer : public Layer {
 public:
  GradientLayer();

  const std::vector<QColor>& colors() const { return colors_; }
  void setColors(const std::vector<QColor>& colors) { colors_ = colors; }
  const std::vector<double>& locations() const { return locations_; }
  void setLocations(const std::vector<double>& locations) { locations_ = locations; }
  QPointF startPoint() const { return startPoint_; }
  void setStartPoint(const QPointF& point) { startPoint_ = point; }
  QPointF endPoint() const { return endPoint_; }
  void setEndPoint(const QPointF& point) { endPoint_ = point; }

  // Fills `area` of a y-up painter with the gradient laid over `size` (the unit points times it).
  void fillGradient(QPainter& painter, const QRectF& area, const QSizeF& size) const;
  void drawInContext(QPainter& painter) override;

 private:
  std::vector<QColor> colors_;
  std::vector<double> locations_;
  QPointF startPoint_{0.5, 0.0};
  QPointF endPoint_{0.5, 1.0};
};

}  // namespace kvp
