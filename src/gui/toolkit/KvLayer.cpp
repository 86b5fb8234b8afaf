#include "KvLayer.h"

#include <QtWidgets/QWidget>

KvLayer::KvLayer() = default;

QRectF KvLayer::getScreenRect() const {
  if (!holderView_) return QRectF();
  // Into the space the tree's root fills (y up from the holder's bottom), then the holder's
  // y-down coordinates, then the screen's.
  const QRectF b = bounds();
  QPolygonF corners;
  for (const QPointF& p : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
    corners << convertPointToLayer(p, nullptr);
  const QRectF inRoot = corners.boundingRect();
  const double h = holderView_->height();
  const QRectF inView(inRoot.x(), h - inRoot.bottom(), inRoot.width(), inRoot.height());
  return inView.translated(QPointF(holderView_->mapToGlobal(QPoint(0, 0))));
}

bool KvLayer::isPointInRect(const QPointF& point, const QRectF& rect) {
  return point.x() > rect.left() && point.x() < rect.right() && point.y() > rect.top() &&
         point.y() < rect.bottom();
}
