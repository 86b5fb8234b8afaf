#pragma once

#include <QtCore/QString>

#include <memory>

class QPainter;

namespace kvp {

class Animation;
class Layer;

// What a layer asks of the object that owns it: drawing its content, an action for a property
// change, laying out its sublayers. A layer holds its delegate without owning it; the delegate
// outlives the layer or clears itself from it.
class LayerDelegate {
 public:
  virtual ~LayerDelegate() = default;
  // Draws the layer's content into a y-up painter whose origin is the layer's bounds origin.
  virtual void drawLayerInContext(Layer& layer, QPainter& painter);
  // The animation for a change of `key`, or null for none.
  virtual std::unique_ptr<Animation> actionForLayerForKey(const Layer& layer, const QString& key);
  virtual void layoutSublayersOfLayer(Layer& layer);
};

}  // namespace kvp
