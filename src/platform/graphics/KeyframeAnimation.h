#pragma once

#include "Animation.h"

#include <vector>

namespace kvp {

// Through a list of values at equal time steps; paths step from keyframe to keyframe, other
// values are interpolated between neighbours. Without values it shows the model value.
class KeyframeAnimation : public Animation {
 public:
  explicit KeyframeAnimation(const QString& keyPath = QString(), double duration = 0.25);
  std::unique_ptr<Animation> clone() const override;

  std::vector<AnimationValue> values;

 protected:
  AnimationValue valueAtProgress(double p, const AnimationValue& model) const override;
};

}  // namespace kvp
