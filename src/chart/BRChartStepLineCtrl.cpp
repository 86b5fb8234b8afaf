#include "BRChartStepLineCtrl.h"

std::optional<QPainterPath> BRChartStepLineCtrl::createLineForRowInRect(uint64_t row,
                                                                        const QRectF& rect) {
  std::vector<QPointF> pts;
  double cw = 0;
  if (!pointsForRow(row, rect, &pts, &cw)) return std::nullopt;
  QPainterPath path;
  path.moveTo(pts[0]);
  for (size_t j = 1; j < pts.size(); ++j) {
    path.lineTo(pts[j].x(), pts[j - 1].y());
    path.lineTo(pts[j]);
  }
  return path;
}
