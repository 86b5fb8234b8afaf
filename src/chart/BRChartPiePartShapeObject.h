#pragma once

#include "BRChartBaseShapeObject.h"

namespace kvp {
class GradientLayer;
}

// One pie slice: a gradient layer (light at the slice's top-left, its colour in the middle, dark
// at its bottom-right) masked by the shape object's own shape layer, which holds the slice's
// wedge and animates between angles with keyframes. No stroke.
class BRChartPiePartShapeObject : public BRChartBaseShapeObject {
 public:
  BRChartPiePartShapeObject();
  ~BRChartPiePartShapeObject() override;

  std::shared_ptr<kvp::Layer> layer() const override;
  kvp::GradientLayer& gradientLayer() const { return *gradientLayer_; }
  QColor color() const override { return QColor(); }
  void setColor(const QColor&) override {}
  QColor fillColor() const override { return fillColor_; }
  void setFillColor(const QColor& color) override;
  void updateGradientColor();
  QSizeF contentSize() const override;
  QRectF frame() const override;
  void setFrame(const QRectF& frame) override;
  void setPath(const QPainterPath& path) override;
  QPainterPath newPathForStartAngleEndAngleCenterPointFactor(double start, double end,
                                                             double factor) const;
  void setStartAngleEndAngleAnimatedExactAngle(double start, double end, bool animated, bool exact);
  double startAngle() const { return startAngle_; }
  double endAngle() const { return endAngle_; }
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;
  void drawForPrintingInContext(QPainter& context) override;

 private:
  std::shared_ptr<kvp::GradientLayer> gradientLayer_;
  QColor fillColor_;
  double startAngle_;
  double endAngle_;
};
