/*
 * Draws a triangle that turns with the open state. The setters request a repaint only when a value
 * really changes, and painting computes the centre and corners afresh from the current bounds, so
 * no stored geometry can go stale after a resize.
 */
#include "KvOpenCloseIndicatorButton.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <cmath>
#include <numbers>

KvOpenCloseIndicatorButton::KvOpenCloseIndicatorButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent) {
  setDrawsBackground(false);
}

void KvOpenCloseIndicatorButton::setIsOpen(bool open) {
  if (open == isOpen_) return;
  isOpen_ = open;
  update();
}

void KvOpenCloseIndicatorButton::setIndicatorWidth(double width) {
  if (width == indicatorWidth_) return;
  indicatorWidth_ = width;
  update();
}

void KvOpenCloseIndicatorButton::setIndicatorPosition(unsigned position) {
  if (position == indicatorPosition_) return;
  indicatorPosition_ = position;
  update();
}

void KvOpenCloseIndicatorButton::setIndicatorColor(const std::optional<KvColor>& color) {
  if (color == indicatorColor_) return;
  indicatorColor_ = color;
  update();
}

QPointF KvOpenCloseIndicatorButton::indicatorCentre() const {
  const QRectF b = bounds();
  const double w = indicatorWidth_;
  double cx = b.x() + b.width() - w * 0.5;
  // The centre is rounded to whole units: position 2 in bounds 15 wide starting at 0 gives 7.5,
  // hence 8.
  if (indicatorPosition_ == 0) cx = b.x() + w * 0.5;
  if (indicatorPosition_ == 2) cx = b.x() + b.width() * 0.5;
  return QPointF(double(std::llround(cx)), double(std::llround(b.y() + b.height() * 0.5)));
}

QPolygonF KvOpenCloseIndicatorButton::trianglePolygon() const {
  const double w = indicatorWidth_;
  // The half-unit inset leaves room for the outer half of the outline; width 10 spans -4.5 to 4.5
  // around the origin.
  const QRectF r(-w / 2 + 0.5, -w / 2 + 0.5, w - 1, w - 1);
  const QPolygonF triangle{QPointF(r.x() + r.width() / 2, r.y()),
                           QPointF(r.x(), r.y() + r.height()),
                           QPointF(r.x() + r.width(), r.y() + r.height())};
  QTransform transform;
  // The later call acts on the points first, so the triangle turns about its own centre before it
  // is moved. Closed, a width of 10 takes the apex from (0, -4.5) to (4.5, 0).
  transform.translate(indicatorCentre().x(), indicatorCentre().y());
  transform.rotateRadians(isOpen_ ? std::numbers::pi : std::numbers::pi / 2);
  return transform.map(triangle);
}

void KvOpenCloseIndicatorButton::drawRect(QPainter& painter, const QRectF&) {
  if (!indicatorColor_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addPolygon(trianglePolygon());
  path.closeSubpath();
  painter.fillPath(path, indicatorColor_->colorWithNewAlpha(0.2).systemColor());
  painter.strokePath(path, QPen(indicatorColor_->colorWithNewAlpha(0.5).systemColor(), 1));
}
