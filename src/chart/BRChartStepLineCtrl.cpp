/*
 * Turns the runs of points that pointsForRow delivers into one path of level and upright segments,
 * each run starting a subpath of its own.
 */
#include "BRChartStepLineCtrl.h"

std::optional<QPainterPath> BRChartStepLineCtrl::createLineForRowInRect(uint64_t row,
                                                                        const QRectF& rect) {
  std::vector<std::vector<QPointF>> runs;
  double cw = 0;
  if (!pointsForRow(row, rect, &runs, &cw)) return std::nullopt;
  QPainterPath path;
  for (const std::vector<QPointF>& pts : runs) {
    path.moveTo(pts[0]);
    for (size_t j = 1; j < pts.size(); ++j) {
      // From (0, 5) to (10, 8) the path passes the corner (10, 5).
      path.lineTo(pts[j].x(), pts[j - 1].y());
      path.lineTo(pts[j]);
    }
  }
  return path;
}
