#pragma once

#include "Animation.h"

// An opacity that swings between two values and back for ever: one swing lasts `period`
// seconds. Stays on its layer until removed.
class KvQRGlowingAnimation : public kvp::Animation {
 public:
  KvQRGlowingAnimation(double period, double from, double to);
  std::unique_ptr<kvp::Animation> clone() const override;

  double period() const { return period_; }

 protected:
  kvp::AnimationValue valueAtProgress(double p, const kvp::AnimationValue& model) const override;

 private:
  double period_;
  double from_;
  double to_;
};
