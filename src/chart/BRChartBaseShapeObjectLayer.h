#pragma once

#include "ShapeLayer.h"

class BRChartBaseShapeObject;

// The shape layer of a chart shape object. While `animated`, every property change animates over
// 0.2 s, once the layer is settled; otherwise changes apply at once. A new layer has nothing on
// screen to move from, so it takes its first values at once: the main layer settles its shape
// layers after each layout. Knows its object without owning it.
class BRChartBaseShapeObjectLayer : public kvp::ShapeLayer {
 public:
  explicit BRChartBaseShapeObjectLayer(BRChartBaseShapeObject* chartObject)
      : chartObject_(chartObject) {}
  BRChartBaseShapeObject* chartObject() const { return chartObject_; }
  void setChartObject(BRChartBaseShapeObject* object) { chartObject_ = object; }
  bool animated() const { return animated_; }
  void setAnimated(bool animated) { animated_ = animated; }
  void settle() { settled_ = true; }
  std::unique_ptr<kvp::Animation> actionForKey(const QString& key) const override;

 private:
  BRChartBaseShapeObject* chartObject_;
  bool animated_ = true;
  bool settled_ = false;
};
