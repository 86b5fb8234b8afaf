#pragma once

#include "Animation.h"

namespace kvp {

// From one value to another; an unset end takes the layer's model value. As a layer's action, the
// layer fills an unset `fromValue` with the old value of the property.
class BasicAnimation : public Animation {
 public:
  explicit BasicAnimation(const QString& keyPath = QString(), double duration = 0.25);
  std::unique_ptr<Animation> clone() const override;

  AnimationValue fromValue;
  AnimationValue toValue;

 protected:
  AnimationValue valueAtProgress(double p, const AnimationValue& model) const override;
};

}  // namespace kvp
