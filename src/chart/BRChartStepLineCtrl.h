#pragma once

#include "BRChartLineCtrl.h"

// Chart type 1: the line chart's points joined as a step line (each value holds until the next
// column's position, where the line jumps vertically); smoothing has no effect.
class BRChartStepLineCtrl : public BRChartLineCtrl {
 public:
  explicit BRChartStepLineCtrl(BRChartMainLayer* mainLayer) : BRChartLineCtrl(mainLayer) {}
  std::optional<QPainterPath> createLineForRowInRect(uint64_t row, const QRectF& rect) override;
};
