#pragma once

#include "Layer.h"

// The ticker's panel: a rounded rectangle (corner radius 5, 2 points free at the bottom) filled
// top to bottom with the three theme colours "kavaroInfoViewBackgroundColor1…3". The message or
// picture presented lies inside it, inset by 2 points. Main thread only.
class KvInfoBackgroundLayer : public kvp::Layer {
 public:
  KvInfoBackgroundLayer();

  void drawInContext(QPainter& painter) override;
  // Every sublayer (the presented layer) gets the bounds inset by 2 on every side.
  void layoutSublayers() override;
};
