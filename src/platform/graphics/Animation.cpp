/*
 * Turns a clock time into the value an animation presents. valueAtTime picks the phase: before the
 * start it asks the subclass for progress 0, after the end it returns the model, and in between it
 * passes linear progress through timedProgress to valueAtProgress. Subclasses then blend their own
 * values with interpolateAnimationValues.
 */
#include "Animation.h"

#include <algorithm>
#include <cmath>

namespace kvp {

namespace {

// A cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1), solved for x.
double bezierTiming(double x1, double y1, double x2, double y2, double x) {
  auto coord = [](double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  double lo = 0, hi = 1;
  // Bisection works because x grows with t when x1 and x2 lie in [0, 1]. Forty halvings narrow t
  // to about 1e-12, and y is then read at that t.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (coord(x1, x2, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return coord(y1, y2, (lo + hi) / 2);
}

}  // namespace

AnimationValue interpolateAnimationValues(const AnimationValue& a, const AnimationValue& b,
                                          double t) {
  // Values of different kinds must leave here, since std::get below throws when b holds another
  // alternative than a.
  if (a.index() != b.index()) return t < 1 ? a : b;
  if (auto x = std::get_if<double>(&a)) return *x + (std::get<double>(b) - *x) * t;
  if (auto p = std::get_if<QPointF>(&a)) return *p + (std::get<QPointF>(b) - *p) * t;
  if (auto r = std::get_if<QRectF>(&a)) {
    const QRectF& s = std::get<QRectF>(b);
    return QRectF(r->x() + (s.x() - r->x()) * t, r->y() + (s.y() - r->y()) * t,
                  r->width() + (s.width() - r->width()) * t,
                  r->height() + (s.height() - r->height()) * t);
  }
  if (auto m = std::get_if<QTransform>(&a)) {
    const QTransform& n = std::get<QTransform>(b);
    auto mix = [t](double u, double v) { return u + (v - u) * t; };
    return QTransform(mix(m->m11(), n.m11()), mix(m->m12(), n.m12()), mix(m->m13(), n.m13()),
                      mix(m->m21(), n.m21()), mix(m->m22(), n.m22()), mix(m->m23(), n.m23()),
                      mix(m->m31(), n.m31()), mix(m->m32(), n.m32()), mix(m->m33(), n.m33()));
  }
  return t < 1 ? a : b;
}

Animation::~Animation() = default;

bool Animation::isFinishedAt(double time) const {
  return hasBegun() && time >= beginTime + duration;
}

double Animation::timedProgress(double p) const {
  p = std::clamp(p, 0.0, 1.0);
  switch (timing) {
    case Timing::Linear:
      return p;
    case Timing::EaseIn:
      return bezierTiming(0.42, 0, 1, 1, p);
    case Timing::EaseOut:
      return bezierTiming(0, 0, 0.58, 1, p);
    case Timing::EaseInEaseOut:
      return bezierTiming(0.42, 0, 0.58, 1, p);
  }
  return p;
}

AnimationValue Animation::valueAtTime(double time, const AnimationValue& model) const {
  if (!hasBegun() || time < beginTime) return valueAtProgress(0, model);
  // The duration test also keeps the division below from dividing by zero. With beginTime 10 and
  // duration 2, time 11 gives progress 0.5 and time 12 already gives the model.
  if (duration <= 0 || time >= beginTime + duration) return model;
  return valueAtProgress(timedProgress((time - beginTime) / duration), model);
}

}  // namespace kvp
