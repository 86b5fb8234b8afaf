/*
 * Clamps the side pane's width first and shares the pane in proportion when that leaves the list
 * too little.
 */
#include "KvSidePaneWidth.h"

#include <algorithm>
#include <cmath>

double KvSidePaneWidth::besideList(double paneWidth, double sideWidth, double listMinimum) {
  const double pane = std::max(0.0, paneWidth);
  const double least = std::min(kLeastSideWidth, sideWidth);
  double side = std::clamp(pane - listMinimum, least, sideWidth);
  // Pane 200 with least 180 leaves the list 20, under 80, so the side gets 200 * 180 / 260,
  // rounded to 138.
  if (pane - side < kLeastListWidth) side = pane * least / (least + kLeastListWidth);
  return std::round(side);
}
