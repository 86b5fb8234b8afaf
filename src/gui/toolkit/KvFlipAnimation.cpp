#include "KvFlipAnimation.h"

#include <cmath>

KvFlipAnimation::KvFlipAnimation(Axis axis, double startAngle, double stopAngle, double perspective)
    : axis_(axis), startAngle_(startAngle), stopAngle_(stopAngle), perspective_(perspective) {
  keyPath = QStringLiteral("transform");
}

std::unique_ptr<kvp::Animation> KvFlipAnimation::clone() const {
  return std::make_unique<KvFlipAnimation>(*this);
}

double KvFlipAnimation::angleAtTime(double time) const {
  if (!hasBegun() || time < beginTime) return startAngle_;
  if (duration <= 0 || time >= beginTime + duration) return stopAngle_;
  const double p = timedProgress((time - beginTime) / duration);
  return startAngle_ + (stopAngle_ - startAngle_) * p;
}

QTransform KvFlipAnimation::rotationTransform(Axis axis, double angle, double perspective) {
  // A point (x, y, 0) turned about y lands at (x cos a, y, −x sin a); the perspective entry then
  // divides by w = 1 − perspective · z. Only the plane z = 0 is drawn, so the 4 × 4 matrix folds
  // into Qt's 3 × 3 projective one (row vectors, like the layer's own).
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  if (axis == Axis::Y) return QTransform(c, 0, -perspective * s, 0, 1, 0, 0, 0, 1);
  return QTransform(1, 0, 0, 0, c, -perspective * s, 0, 0, 1);
}

kvp::AnimationValue KvFlipAnimation::valueAtProgress(double p,
                                                     const kvp::AnimationValue& model) const {
  const QTransform base =
      std::holds_alternative<QTransform>(model) ? std::get<QTransform>(model) : QTransform();
  const double angle = startAngle_ + (stopAngle_ - startAngle_) * p;
  return rotationTransform(axis_, angle, perspective_) * base;
}
