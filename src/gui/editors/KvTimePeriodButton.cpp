/*
 * Paints an arrow button as a bare triangle: the setters store direction and offset and request a
 * repaint, and drawRect fills whatever trianglePolygon computes from the current bounds.
 */
#include "KvTimePeriodButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <cmath>

KvTimePeriodButton::KvTimePeriodButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent) {}

void KvTimePeriodButton::setHastLeftArrow(bool left) {
  hastLeftArrow_ = left;
  update();
}

void KvTimePeriodButton::setArrowXOffset(double offset) {
  if (offset == arrowXOffset_) return;
  arrowXOffset_ = offset;
  update();
}

QPolygonF KvTimePeriodButton::trianglePolygon() const {
  const QRectF b = bounds();
  // The 10 × 10 box is centred and rounded to whole coordinates: a 20 × 30 button without offset
  // gives x0 = 5 and y0 = 10, so a left arrow has its tip at (5, 15).
  const double x0 = std::round(b.x() + arrowXOffset_ + (b.width() - 10) * 0.5);
  const double y0 = std::round(b.y() + (b.height() - 10) * 0.5);
  if (hastLeftArrow_)
    return QPolygonF({QPointF(x0 + 10, y0), QPointF(x0 + 10, y0 + 10), QPointF(x0, y0 + 5)});
  return QPolygonF({QPointF(x0, y0), QPointF(x0, y0 + 10), QPointF(x0 + 10, y0 + 5)});
}

void KvTimePeriodButton::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(KvColor::kavaroSortButtonFontColor().systemColor());
  painter.drawPolygon(trianglePolygon());
  painter.restore();
}
