#include "KvSmartCardLoopAnimation.h"

#include <QtCore/QPointF>

#include <cmath>

namespace {

// Long enough to be endless, short enough that a cycle time keeps its precision in a double.
constexpr double kEndless = 1.0e9;

// Progress through a part of the cycle that begins at `begin` and lasts `length`, eased in and
// out; clamped to [0, 1].
double easedPart(const kvp::Animation& timing, double t, double begin, double length) {
  return timing.timedProgress((t - begin) / length);
}

}  // namespace

KvSmartCardLoopAnimation::KvSmartCardLoopAnimation(const QString& keyPath, double cycle,
                                                   Curve curve, double beginTime)
    : cycle_(cycle), curve_(std::move(curve)) {
  this->keyPath = keyPath;
  duration = kEndless;
  this->beginTime = beginTime;
  timing = Timing::Linear;
}

std::unique_ptr<kvp::Animation> KvSmartCardLoopAnimation::clone() const {
  return std::make_unique<KvSmartCardLoopAnimation>(keyPath, cycle_, curve_, beginTime);
}

kvp::AnimationValue KvSmartCardLoopAnimation::valueAtProgress(
    double p, const kvp::AnimationValue& model) const {
  const double elapsed = std::max(0.0, p * duration);
  return curve_(std::fmod(elapsed, cycle_), model);
}

std::unique_ptr<KvSmartCardLoopAnimation> KvSmartCardLoopAnimation::keyPulse(double beginTime) {
  auto easing = std::make_shared<KvSmartCardLoopAnimation>(QString(), 1, Curve(), 0);
  easing->timing = Timing::EaseInEaseOut;
  Curve curve = [easing](double t, const kvp::AnimationValue&) -> kvp::AnimationValue {
    // Forwards over the first second, the same way back over the second.
    return t < 1 ? easedPart(*easing, t, 0, 1) : easedPart(*easing, 2 - t, 0, 1);
  };
  return std::make_unique<KvSmartCardLoopAnimation>(QStringLiteral("opacity"), 2.0,
                                                    std::move(curve), beginTime);
}

std::unique_ptr<KvSmartCardLoopAnimation> KvSmartCardLoopAnimation::cardOpacity(double beginTime) {
  auto easing = std::make_shared<KvSmartCardLoopAnimation>(QString(), 1, Curve(), 0);
  easing->timing = Timing::EaseInEaseOut;
  Curve curve = [easing](double t, const kvp::AnimationValue& model) -> kvp::AnimationValue {
    if (t < 0.5) return easedPart(*easing, t, 0, 0.5);
    // Between the fades the card shows its own opacity; after the fade-out it stays hidden.
    if (t < 5.5) return model;
    return 1.0 - easedPart(*easing, t, 5.5, 0.5);
  };
  return std::make_unique<KvSmartCardLoopAnimation>(QStringLiteral("opacity"), 7.0,
                                                    std::move(curve), beginTime);
}

std::unique_ptr<KvSmartCardLoopAnimation> KvSmartCardLoopAnimation::cardPosition(double beginTime) {
  auto easing = std::make_shared<KvSmartCardLoopAnimation>(QString(), 1, Curve(), 0);
  easing->timing = Timing::EaseInEaseOut;
  Curve curve = [easing](double t, const kvp::AnimationValue& model) -> kvp::AnimationValue {
    const QPointF from(42, 130), to(27, 78);
    if (t < 0.5) return model;
    return kvp::interpolateAnimationValues(from, to, easedPart(*easing, t, 0.5, 3.0));
  };
  return std::make_unique<KvSmartCardLoopAnimation>(QStringLiteral("position"), 7.0,
                                                    std::move(curve), beginTime);
}
