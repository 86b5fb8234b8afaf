/*
 * Paints a two-colour gradient over the view's bounds, along the width or the height depending on
 * one flag.
 */
#include "KvShadowView.h"

#include <QtGui/QPainter>

KvShadowView::KvShadowView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent), gradient_(KvColor::kavaroShadowColor(), KvColor::clearColor()) {
  applyFrame(frame);
}

KvShadowView::~KvShadowView() = default;

void KvShadowView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF b = bounds();
  if (isLeftShadow_) {
    gradient_.drawLinearInContextStartPointEndPoint(painter, QPointF(b.x(), b.y()),
                                                    QPointF(b.x() + b.width(), b.y()));
  } else {
    // The view is unflipped, so y + height is the top edge and the shadow colour has to start
    // there.
    gradient_.drawLinearInContextStartPointEndPoint(painter, QPointF(b.x(), b.y() + b.height()),
                                                    QPointF(b.x(), b.y()));
  }
}
