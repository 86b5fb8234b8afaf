/*
 * Collects a gradient's stops as they were read and turns them into a list the painter accepts;
 * the stored stops keep their raw offsets.
 */
#include "SVGGradientStops.h"

#include <algorithm>
#include <cmath>

bool SVGGradientStops::addStopElement(std::shared_ptr<SVGStop> stop) {
  if (!stop) return false;
  if (stops_.empty()) stops_.reserve(2);
  stops_.push_back(std::move(stop));
  return true;
}

double SVGGradientStops::offsetForStopAtIndex(std::size_t index) const {
  return index < stops_.size() ? stops_[index]->offset() : 0.0;
}

QColor SVGGradientStops::colorForStopAtIndex(std::size_t index) const {
  return index < stops_.size() ? stops_[index]->color() : QColor();
}

QGradientStops SVGGradientStops::gradientStops() const {
  QGradientStops result;
  double previous = 0.0;
  for (const auto& stop : stops_) {
    if (!stop->color().isValid()) continue;
    double offset = stop->offset();
    // Must precede the clamp: NaN compares false with everything, so clamp and max would both pass
    // it on.
    if (std::isnan(offset)) offset = previous;
    offset = std::clamp(offset, 0.0, 1.0);
    // Offsets 0.5, 0.2, 1.4 come out as 0.5, 0.5, 1.
    offset = std::max(offset, previous);
    previous = offset;
    result.append({offset, stop->color()});
  }
  return result;
}
