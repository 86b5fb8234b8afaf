/*
 * Spreads progress evenly over the gaps between keyframes and blends the two neighbours of the
 * current position.
 */
#include "KeyframeAnimation.h"

#include <cmath>

namespace kvp {

KeyframeAnimation::KeyframeAnimation(const QString& path, double seconds) {
  keyPath = path;
  duration = seconds;
}

std::unique_ptr<Animation> KeyframeAnimation::clone() const {
  return std::make_unique<KeyframeAnimation>(*this);
}

AnimationValue KeyframeAnimation::valueAtProgress(double p, const AnimationValue& model) const {
  if (values.empty()) return model;
  if (values.size() == 1) return values.front();
  // Four values make three gaps, so p = 0.5 gives position 1.5, halfway between values[1] and
  // values[2]; p = 1 gives index 3 and returns the last value.
  const double pos = p * static_cast<double>(values.size() - 1);
  const auto index = static_cast<size_t>(std::floor(pos));
  if (index + 1 >= values.size()) return values.back();
  return interpolateAnimationValues(values[index], values[index + 1], pos - std::floor(pos));
}

}  // namespace kvp
