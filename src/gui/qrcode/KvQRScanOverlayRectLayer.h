#pragma once

#include "KvColor.h"
#include "Layer.h"

// The framing square of the QR scanner: a glowing stroked square in its drawing colour (red
// while searching, green once a code was read). Main thread only.
class KvQRScanOverlayRectLayer : public kvp::Layer {
 public:
  KvQRScanOverlayRectLayer();

  const KvColor& drawingColor() const { return drawingColor_; }
  // Also asks for a redraw.
  void setDrawingColor(const KvColor& color);

  void drawInContext(QPainter& painter) override;

 private:
  KvColor drawingColor_;
};
