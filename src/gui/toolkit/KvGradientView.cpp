/*
 * Paints an optional linear gradient over the view's bounds, starting from bounds().topLeft(). The
 * setters only store their value and request a repaint; drawRect reads both values then and leaves
 * the view unpainted without a gradient.
 */
#include "KvGradientView.h"

KvGradientView::KvGradientView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      gradient_(KvGradient(KvColor::blackColor(), KvColor::blackColor().colorWithNewAlpha(0))) {}

void KvGradientView::setGradient(const std::optional<KvGradient>& gradient) {
  gradient_ = gradient;
  update();
}

void KvGradientView::setDrawHorizontal(bool on) {
  if (on == drawHorizontal_) return;
  drawHorizontal_ = on;
  update();
}

void KvGradientView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  if (!gradient_) return;
  const QRectF b = bounds();
  const QPointF end =
      drawHorizontal_ ? QPointF(b.x() + b.width(), b.y()) : QPointF(b.x(), b.y() + b.height());
  gradient_->drawLinearInContextStartPointEndPoint(painter, b.topLeft(), end);
}
