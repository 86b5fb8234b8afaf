/*
 * Implements the two-ended animation; both ends are resolved against the model on every call, so
 * an unset end follows a model value that changes while the animation runs.
 */
#include "BasicAnimation.h"

namespace kvp {

BasicAnimation::BasicAnimation(const QString& path, double seconds) {
  keyPath = path;
  duration = seconds;
}

std::unique_ptr<Animation> BasicAnimation::clone() const {
  return std::make_unique<BasicAnimation>(*this);
}

AnimationValue BasicAnimation::valueAtProgress(double p, const AnimationValue& model) const {
  const AnimationValue& from =
      std::holds_alternative<std::monostate>(fromValue) ? model : fromValue;
  const AnimationValue& to = std::holds_alternative<std::monostate>(toValue) ? model : toValue;
  return interpolateAnimationValues(from, to, p);
}

}  // namespace kvp
