/*
 * Paints a stepper's triangle straight from the button's bounds; the direction flag picks the
 * corners and the pressed state the fill.
 */
#include "KvDateTextViewButton.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

KvDateTextViewButton::KvDateTextViewButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent) {
  // A click takes no focus either, so a field being edited keeps it.
  setFocusPolicy(Qt::NoFocus);
}

void KvDateTextViewButton::setPositiveButton(bool positive) {
  if (positive == positiveButton_) return;
  positiveButton_ = positive;
  update();
}

// y grows downwards: in bounds of 10 by 6 the upward triangle is (0,6), (5,0), (10,6).
QPolygonF KvDateTextViewButton::trianglePolygon() const {
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  if (positiveButton_) return QPolygonF({QPointF(x, h), QPointF(w / 2, y), QPointF(w, h)});
  return QPolygonF({QPointF(x, y), QPointF(w / 2, h), QPointF(w, y)});
}

void KvDateTextViewButton::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush((isDown() ? KvColor::whiteColor() : KvColor::grayColor()).systemColor());
  painter.drawPolygon(trianglePolygon());
  painter.restore();
}
