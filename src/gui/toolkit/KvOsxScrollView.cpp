#include "KvOsxScrollView.h"

#include <QtGui/QWheelEvent>

KvOsxScrollView::KvOsxScrollView(const QRectF& frame, QWidget* parent)
    : kvp::View<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  applyFrame(frame);
}

void KvOsxScrollView::wheelEvent(QWheelEvent* event) {
  if (forward_) {
    event->ignore();  // Qt hands an ignored wheel event to the parent
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}
