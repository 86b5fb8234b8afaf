#pragma once

#include "BRChartAxisCtrl.h"

#include <QtGui/QPainterPath>

#include <memory>
#include <optional>

class BRChartBaseShapeObject;
namespace kvp {
class Layer;
}

// Chart type 2: one polyline (or smoothed curve) per data row across the columns, on the axis
// controller's scale, clipped to the plot area. A row draws nothing where its values are missing.
class BRChartLineCtrl : public BRChartAxisCtrl {
 public:
  explicit BRChartLineCtrl(BRChartMainLayer* mainLayer);
  ~BRChartLineCtrl() override;

  void updateLayout() override;
  void updateLineForRow(uint64_t row);
  // The row's curve in `rect`, or none (no columns, too few shown columns).
  virtual std::optional<QPainterPath> createLineForRowInRect(uint64_t row, const QRectF& rect);
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  const std::vector<std::unique_ptr<BRChartBaseShapeObject>>& lineObjects() const {
    return lineObjects_;
  }

 protected:
  // The points of the row in `rect`, split into runs of neighbouring columns with values (a
  // missing value breaks the line), and the column width; false for no path.
  bool pointsForRow(uint64_t row, const QRectF& rect, std::vector<std::vector<QPointF>>* runs,
                    double* columnWidth);

 private:
  // Holds the lines and cuts them at the plot's left and right edges: a start or end value lies
  // half a column outside the plot, and a shape layer does not clip its own path. It reaches a
  // little above and below the plot, so a line along the top or bottom keeps its full width.
  std::shared_ptr<kvp::Layer> lineClip_;
  std::vector<std::unique_ptr<BRChartBaseShapeObject>> lineObjects_;
};
