#pragma once

#include "BRChartBaseShapeObject.h"

namespace kvp {
class GradientLayer;
}

// The filled bar's background: a grey gradient layer (light below, darker above) masked by a
// rounded rectangle of radius 3, which also clips the segments placed in it.
class BRChartFilledBarBackgroundObject : public BRChartBaseShapeObject {
 public:
  BRChartFilledBarBackgroundObject();
  ~BRChartFilledBarBackgroundObject() override;

  std::shared_ptr<kvp::Layer> layer() const override;
  void updateGradientColor();
  void updateMaskPath();
  QSizeF contentSize() const override;
  QRectF frame() const override;
  void setFrame(const QRectF& frame) override;
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;
  void drawForPrintingInContext(QPainter& context) override;

 private:
  std::shared_ptr<kvp::GradientLayer> gradientLayer_;
};
