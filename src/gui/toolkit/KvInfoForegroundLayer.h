#pragma once

#include "Layer.h"

// Drawn over the ticker's panel: the inner shadow along its top and the thin border ring
// ("kavaroInfoViewBorderColor2" at the bottom to "kavaroInfoViewBorderColor1" at the top).
// Main thread only.
class KvInfoForegroundLayer : public kvp::Layer {
 public:
  KvInfoForegroundLayer();

  void drawInContext(QPainter& painter) override;
};
