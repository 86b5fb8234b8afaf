#pragma once

#include "Animation.h"

// A half-turn of a layer about its vertical (y) or horizontal (x) axis through its anchor point,
// from one angle to another (radians). It animates the layer's "transform": the rotation, seen
// with the perspective distance of the layer's `perspective` entry (−1 / distance; 0 shows no
// depth), flattened into a projective 2-D transform for the plane z = 0.
class KvFlipAnimation : public kvp::Animation {
 public:
  enum class Axis { X, Y };
  KvFlipAnimation(Axis axis, double startAngle, double stopAngle, double perspective = 0.0);
  std::unique_ptr<kvp::Animation> clone() const override;

  Axis axis() const { return axis_; }
  double startAngle() const { return startAngle_; }
  double stopAngle() const { return stopAngle_; }
  // The angle shown at `time` (the start angle before the animation begins).
  double angleAtTime(double time) const;

  // The projective transform of a rotation by `angle` about `axis` with the perspective entry.
  static QTransform rotationTransform(Axis axis, double angle, double perspective);

 protected:
  kvp::AnimationValue valueAtProgress(double p, const kvp::AnimationValue& model) const override;

 private:
  Axis axis_;
  double startAngle_;
  double stopAngle_;
  double perspective_;
};
