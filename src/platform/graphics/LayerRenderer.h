#pragma once

#include <QtCore/QRectF>

class QPainter;

namespace kvp {

class Layer;

// Paints a layer tree into any QPainter (widget, image, PDF, printer). The painter is y-down as
// Qt's devices are; the renderer flips once at the root so the tree draws y-up, and text setters
// unflip locally. Animations are evaluated at `time` on the host's clock.
class LayerRenderer {
 public:
  LayerRenderer() = delete;

  // Lays the tree out where requested, then paints the root so that its frame's rectangle
  // (x, y, w, h) lands on the painter's (x, height − y − h): the root's bounds fill `height` units
  // of the painter from its top. Layers that cannot reach the painter's clip, its device (an
  // image, pixmap or widget) or `exposed` (in the painter's space, when valid) are not drawn.
  static void render(QPainter& painter, Layer& root, double height, double time = 0.0,
                     const QRectF& exposed = QRectF());
  // Paints one layer and its sublayers into a painter already in the superlayer's y-up space,
  // leaving out those that cannot reach the painter's clip or device.
  static void renderLayer(QPainter& painter, Layer& layer, double time);
};

}  // namespace kvp
