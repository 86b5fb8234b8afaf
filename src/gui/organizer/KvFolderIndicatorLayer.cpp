/*
 * Paints a triangle from the current bounds, the fill first and the outline over it. The setters
 * only store a value and request a redraw; drawInContext reads the stored values and does the
 * painting.
 */
#include "KvFolderIndicatorLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

// The triangle is derived from the bounds, so a resize has to trigger a redraw.
KvFolderIndicatorLayer::KvFolderIndicatorLayer() { setNeedsDisplayOnBoundsChange(true); }

void KvFolderIndicatorLayer::setFillKvColor(const std::optional<KvColor>& color) {
  if (color == fillKvColor_) return;
  fillKvColor_ = color;
  setNeedsDisplay();
}

void KvFolderIndicatorLayer::setBorderKvColor(const std::optional<KvColor>& color) {
  if (color == borderKvColor_) return;
  borderKvColor_ = color;
  setNeedsDisplay();
}

void KvFolderIndicatorLayer::setIndicatorWidth(double width) {
  if (width == indicatorWidth_) return;
  indicatorWidth_ = width;
  setNeedsDisplay();
}

void KvFolderIndicatorLayer::setContentsScale(double scale) {
  if (scale == contentsScale()) return;
  KvLayer::setContentsScale(scale);
  setNeedsDisplay();
}

QPolygonF KvFolderIndicatorLayer::trianglePath() const {
  // The inset leaves room for the outer half of a 1-point outline along the base. Bounds of 10 by
  // 10 give the corners (5, 0.5), (0.5, 9.5) and (9.5, 9.5).
  const QRectF r = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
  QPolygonF triangle;
  triangle << QPointF(r.x() + r.width() / 2, r.y()) << QPointF(r.x(), r.y() + r.height())
           << QPointF(r.x() + r.width(), r.y() + r.height());
  return triangle;
}

void KvFolderIndicatorLayer::drawInContext(QPainter& painter) {
  const QPolygonF triangle = trianglePath();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addPolygon(triangle);
  // addPolygon leaves the path open; without closing it the outline would lack the side from the
  // last corner back to the tip.
  path.closeSubpath();
  if (fillKvColor_) painter.fillPath(path, fillKvColor_->systemColor());
  if (indicatorWidth_ > 0 && borderKvColor_) {
    QPen pen(borderKvColor_->systemColor());
    pen.setWidthF(indicatorWidth_);
    painter.strokePath(path, pen);
  }
  painter.restore();
  KvLayer::drawInContext(painter);
}
