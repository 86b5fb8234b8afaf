/*
 * Returns an animation for a property change, or null to have none supplied.
 */
#include "BRChartBaseShapeObjectLayer.h"

#include "BasicAnimation.h"

std::unique_ptr<kvp::Animation> BRChartBaseShapeObjectLayer::actionForKey(
    const QString& key) const {
  if (!animated_ || !settled_) return nullptr;
  return std::make_unique<kvp::BasicAnimation>(key, 0.2);
}
