#pragma once

#include "Layer.h"

class BRChartBaseObject;

// The plain layer of a chart drawing object; it knows its object without owning it.
class BRChartBaseObjectLayer : public kvp::Layer {
 public:
  explicit BRChartBaseObjectLayer(BRChartBaseObject* chartObject) : chartObject_(chartObject) {}
  BRChartBaseObject* chartObject() const { return chartObject_; }
  void setChartObject(BRChartBaseObject* object) { chartObject_ = object; }

 private:
  BRChartBaseObject* chartObject_;
};
