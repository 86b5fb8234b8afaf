/*
 * Computes a triangle wave of opacity from the elapsed time, within one extremely long animation.
 */
#include "KvQRGlowingAnimation.h"

#include <cmath>

namespace {
// "Without end": the base class ends an animation after its duration.
constexpr double kForever = 1.0e9;
}  // namespace

KvQRGlowingAnimation::KvQRGlowingAnimation(double period, double from, double to)
    : period_(period), from_(from), to_(to) {
  keyPath = QStringLiteral("opacity");
  duration = kForever;
}

std::unique_ptr<kvp::Animation> KvQRGlowingAnimation::clone() const {
  return std::make_unique<KvQRGlowingAnimation>(*this);
}

kvp::AnimationValue KvQRGlowingAnimation::valueAtProgress(double p,
                                                          const kvp::AnimationValue&) const {
  const double elapsed = p * duration;
  // With period 0.5 and 0.75 s elapsed, phase is 1.5 and t is 0.5; between 0.1 and 1.0 that gives
  // 0.55.
  const double phase = std::fmod(elapsed, 2 * period_) / period_;  // 0…2: there and back
  const double t = phase <= 1 ? phase : 2 - phase;
  return from_ + (to_ - from_) * t;
}
