#pragma once

#include "ShapeLayer.h"

class BRChartBaseShapeObject;

// The shape layer of a chart shape object. While `animated`, every property change animates over
// 0.2 s; otherwise changes apply at once. Knows its object without owning it.
class BRChartBaseShapeObjectLayer : public kvp::ShapeLayer {
 public:
  explicit BRChartBaseShapeObjectLayer(BRChartBaseShapeObject* chartObject)
      : chartObject_(chartObject) {}
  BRChartBaseShapeObject* chartObject() const { return chartObject_; }
  void setChartObject(BRChartBaseShapeObject* object) { chartObject_ = object; }
  bool animated() const { return animated_; }
  void setAnimated(bool animated) { animated_ = animated; }
  std::unique_ptr<kvp::Animation> actionForKey(const QString& key) const override;

 private:
  BRChartBaseShapeObject* chartObject_;
  bool animated_ = true;
};
