#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <limits>
#include <memory>
#include <variant>

namespace kvp {

// The value of an animatable layer property: none, a number (opacity), a point (position), a
// rectangle (bounds), a transform or a path.
using AnimationValue =
    std::variant<std::monostate, double, QPointF, QRectF, QTransform, QPainterPath>;

// Between two values: numbers, points, rectangles and transforms linearly; paths step (the
// first value until t reaches 1). Values of different kinds step too.
AnimationValue interpolateAnimationValues(const AnimationValue& a, const AnimationValue& b,
                                          double t);

// A property animation of a layer on a clock the host advances: it starts at `beginTime` (set
// by the first rendering that sees it when left unset) and lasts `duration` seconds; after that
// the layer shows its model value and the animation is removed. Added to a layer directly or
// returned as a layer's action for a property change.
class Animation {
 public:
  enum class Timing { Linear, EaseIn, EaseOut, EaseInEaseOut };

  virtual ~Animation();
  virtual std::unique_ptr<Animation> clone() const = 0;

  QString keyPath;
  double duration = 0.25;
  double beginTime = std::numeric_limits<double>::quiet_NaN();
  Timing timing = Timing::Linear;

  bool hasBegun() const { return beginTime == beginTime; }
  // Whether the animation is over at `time` (never before it has begun).
  bool isFinishedAt(double time) const;
  // The presented value at `time`; `model` is the layer's own value (used for unset ends).
  AnimationValue valueAtTime(double time, const AnimationValue& model) const;
  // The timing curve applied to linear progress p in [0, 1].
  double timedProgress(double p) const;

 protected:
  virtual AnimationValue valueAtProgress(double p, const AnimationValue& model) const = 0;
};

}  // namespace kvp
