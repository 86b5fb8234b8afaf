/*
 * Default answers for a delegate that overrides nothing: no drawing, no action, no sublayer
 * layout.
 */
#include "LayerDelegate.h"

#include "Animation.h"

namespace kvp {

void LayerDelegate::drawLayerInContext(Layer&, QPainter&) {}

std::unique_ptr<Animation> LayerDelegate::actionForLayerForKey(const Layer&, const QString&) {
  return nullptr;
}

void LayerDelegate::layoutSublayersOfLayer(Layer&) {}

}  // namespace kvp
