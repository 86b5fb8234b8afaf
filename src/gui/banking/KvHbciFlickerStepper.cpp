/*
 * Holds the counters and the interval that a flicker display reads: startSequence resets them,
 * step moves them on, and the speed methods change the interval within its limits. The bar colours
 * and the geometry are computed from arguments alone.
 */
#include "KvHbciFlickerStepper.h"

#include <algorithm>
#include <limits>

void KvHbciFlickerStepper::startSequence(int32_t halfByteCount) {
  halfByteCount_ = std::max(halfByteCount, 0);
  frameNumber_ = 0;
  halfByteNumber_ = 0;
  if (!interval_) interval_ = kNewTimerInterval;
}

void KvHbciFlickerStepper::stop() {
  halfByteCount_ = 0;
  frameNumber_ = 0;
  halfByteNumber_ = 0;
  interval_.reset();
}

void KvHbciFlickerStepper::step() {
  // With 2 half-bytes the frames 0, 1, 2, 3 show half-bytes 0, 0, 1, 1, and the next step returns
  // to 0. With none the bound is -1, so the counters stay at 0.
  if (frameNumber_ < 2 * halfByteCount_ - 1) {
    ++frameNumber_;
    if (frameNumber_ % 2 == 0) ++halfByteNumber_;
  } else {
    frameNumber_ = 0;
    halfByteNumber_ = 0;
  }
}

void KvHbciFlickerStepper::restartWithInterval(double seconds) {
  interval_ = std::clamp(seconds, kShortestInterval, kLongestInterval);
}

void KvHbciFlickerStepper::faster() {
  const double current = interval_.value_or(kShortestInterval);
  // From 0.05 the steps are 0.0375 and about 0.028, then the clamp holds 0.025.
  if (!interval_ || current > kShortestInterval) restartWithInterval(current * 0.75);
}

void KvHbciFlickerStepper::slower() {
  const double current = interval_.value_or(kShortestInterval);
  if (!interval_ || current < kLongestInterval) restartWithInterval(current * 1.25);
}

void KvHbciFlickerStepper::applyDisplayFloor(double refreshRate) {
  if (!interval_) return;
  // At 60 Hz the floor is about 0.033 seconds; at 5 Hz it would be 0.4, which restartWithInterval
  // cuts to 0.25, as it does with infinity.
  const double floor =
      refreshRate > 0 ? 2.0 / refreshRate : std::numeric_limits<double>::infinity();
  if (*interval_ < floor) restartWithInterval(floor);
}

std::array<bool, 5> KvHbciFlickerStepper::whiteBars(int32_t frame, int value) {
  // Value 5 at frame 3 gives black, white, black, white, black.
  return {frame % 2 == 0, (value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0};
}

KvHbciFlickerStepper::Geometry KvHbciFlickerStepper::geometryForBounds(const QRectF& bounds) {
  const double x0 = bounds.x();
  const double y0 = bounds.y();
  const double ux = bounds.width() / 62.5;
  const double uy = bounds.height() / 35;
  // For a width of 62.5 the margin is 1.3125 and a bar 9.84375 wide; bar 0 starts at 1.3125 and
  // bar 1 at 13.78125, two margins after the end of bar 0.
  const double margin = 1.3125 * ux;
  const double barWidth = 10.5 * ux - margin / 2;
  Geometry g;
  for (int k = 0; k < 5; ++k)
    g.bars[k] = QRectF(x0 + (2 * k + 1) * margin + k * barWidth, y0 + 5 * uy, barWidth, 25 * uy);
  const double left = x0 + margin;
  const double right = x0 + bounds.width() - margin;
  g.leftTriangle = {QPointF(left + barWidth / 4, y0 + 0.2 * uy),
                    QPointF(left + 3 * barWidth / 4, y0 + 0.2 * uy),
                    QPointF(left + barWidth / 2, y0 + 5.2 * uy)};
  g.rightTriangle = {QPointF(right - barWidth / 4, y0 + 0.2 * uy),
                     QPointF(right - 3 * barWidth / 4, y0 + 0.2 * uy),
                     QPointF(right - barWidth / 2, y0 + 5.2 * uy)};
  return g;
}
