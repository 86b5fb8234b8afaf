#pragma once

#include "BRChartBaseObject.h"

// A vertical gradient from white at the bottom to light grey at the top of its bounds. Its colour
// is kept but does not enter the drawing.
class BRChartGradientObject : public BRChartBaseObject {
 public:
  BRChartGradientObject();
  QColor color() const override { return color_; }
  void setColor(const QColor& color) override;
  void updateLayout() override;
  // A linear gradient between the points, extended beyond both, clipped to the bounds.
  void drawGradientFromPointToPointWithStartColorEndColorInContext(const QPointF& from,
                                                                   const QPointF& to,
                                                                   const QColor& start,
                                                                   const QColor& end,
                                                                   QPainter& context);
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;

 private:
  QColor color_;
  bool needsLayout_ = true;
};
