#pragma once

#include "Animation.h"

#include <functional>

// An animation of one layer property that repeats a cycle without end: its value is a function
// of the time within the current cycle. It never finishes, so it runs as long as its layer.
class KvSmartCardLoopAnimation : public kvp::Animation {
 public:
  // Time in the cycle (0 ≤ t < cycle) and the layer's model value → the shown value.
  using Curve = std::function<kvp::AnimationValue(double t, const kvp::AnimationValue& model)>;

  KvSmartCardLoopAnimation(const QString& keyPath, double cycle, Curve curve, double beginTime);
  std::unique_ptr<kvp::Animation> clone() const override;

  double cycle() const { return cycle_; }

  // The PIN window's keys: opacity 0 → 1 in 1 s and back in 1 s, ease in and out, every 2 s.
  static std::unique_ptr<KvSmartCardLoopAnimation> keyPulse(double beginTime);
  // The insert-card window's card, a 7 s cycle: fading in over 0.5 s, sliding from (42, 130) to
  // (27, 78) from 0.5 s for 3 s, fading out from 5.5 s over 0.5 s and hidden to the end.
  static std::unique_ptr<KvSmartCardLoopAnimation> cardOpacity(double beginTime);
  static std::unique_ptr<KvSmartCardLoopAnimation> cardPosition(double beginTime);

 protected:
  kvp::AnimationValue valueAtProgress(double p, const kvp::AnimationValue& model) const override;

 private:
  double cycle_;
  Curve curve_;
};
