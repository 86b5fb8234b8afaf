#pragma once

#include <QtCore/QRectF>

#include <array>
#include <cstdint>
#include <optional>

// The timing and stepping of an optical TAN flicker code, without a timer or a view: the view
// drives it from its timer and paints from its counters, tests call it directly. A sequence of
// n half-bytes takes 2n steps, each half-byte shown twice (clock bar white, then black). The
// interval is absent while no timer should run. Not thread-safe; the main thread uses it.
class KvHbciFlickerStepper {
 public:
  static constexpr double kNewTimerInterval = 0.05;
  static constexpr double kShortestInterval = 0.025;
  static constexpr double kLongestInterval = 0.25;

  // A new sequence: both counters back to 0; a missing timer starts at the new-timer interval.
  void startSequence(int32_t halfByteCount);
  // No sequence and no timer.
  void stop();
  // Advances one step (wraps after 2n − 1; an empty sequence stays at 0).
  void step();

  int32_t frameNumber() const { return frameNumber_; }
  int32_t halfByteNumber() const { return halfByteNumber_; }
  int32_t halfByteCount() const { return halfByteCount_; }

  // The running timer's interval; none without a timer.
  std::optional<double> interval() const { return interval_; }
  // Starts (or restarts) the timer with `seconds` clamped to the shortest and longest interval.
  void restartWithInterval(double seconds);
  // One step faster (× 0.75) while above the shortest interval; slower (× 1.25) while below the
  // longest. Without a timer both start from the shortest interval.
  void faster();
  void slower();
  // Raises the interval to two refreshes of a display of `refreshRate` Hz; a rate of 0 or below
  // is an indefinite period and gives the longest interval. Nothing without a timer.
  void applyDisplayFloor(double refreshRate);

  // Which of the five bars (0 clock, 1…4 the value's bits 1, 2, 4, 8) are white at `frame` for
  // the half-byte `value`.
  static std::array<bool, 5> whiteBars(int32_t frame, int value);

  // The drawing of `bounds`: bar k's rectangle, and the left and right triangle's corners.
  struct Geometry {
    std::array<QRectF, 5> bars;
    std::array<QPointF, 3> leftTriangle;
    std::array<QPointF, 3> rightTriangle;
  };
  static Geometry geometryForBounds(const QRectF& bounds);
  static constexpr double kCornerRadius = 10;

 private:
  int32_t frameNumber_ = 0;
  int32_t halfByteNumber_ = 0;
  int32_t halfByteCount_ = 0;
  std::optional<double> interval_;
};
