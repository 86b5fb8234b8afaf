#pragma once

#include "BRChartBaseObject.h"

// The colour mark of a legend entry: a horizontal line of width 4 × zoom with round caps across
// the middle of its bounds, 2 × zoom in from both sides.
class BRChartColorBlobObject : public BRChartBaseObject {
 public:
  BRChartColorBlobObject();
  QColor color() const override { return color_; }
  void setColor(const QColor& color) override;
  void setZoomfactor(double zoom) override;
  void updateLayout() override;
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;

 private:
  QColor color_;
  bool needsLayout_ = true;
};
