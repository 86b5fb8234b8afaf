#pragma once

#include "SVGStop.h"

#include <QtGui/QGradient>

#include <memory>
#include <vector>

// The ordered stops of a gradient, shared by the linear and the radial kind.
class SVGGradientStops {
 public:
  // False for null; otherwise appends the stop in document order.
  bool addStopElement(std::shared_ptr<SVGStop> stop);
  std::size_t countOfStops() const { return stops_.size(); }
  // That stop's offset; 0 past the end.
  double offsetForStopAtIndex(std::size_t index) const;
  // That stop's colour; invalid past the end or when the stop has none.
  QColor colorForStopAtIndex(std::size_t index) const;
  // The stops as the painter takes them: document order, stops without colour skipped, offsets
  // clamped to 0..1 and never below the one before (the painter drops stops out of order).
  QGradientStops gradientStops() const;

 private:
  std::vector<std::shared_ptr<SVGStop>> stops_;
};
