#include "KvOsxScrollView.h"

#include <QtGui/QWheelEvent>

#include "WheelScroll.h"

KvOsxScrollView::KvOsxScrollView(const QRectF& frame, QWidget* parent)
    : kvp::View<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  // A scroll view holds controls: Tab goes through them, never stops on the view itself.
  setFocusPolicy(Qt::NoFocus);
  applyFrame(frame);
}

void KvOsxScrollView::wheelEvent(QWheelEvent* event) {
  if (forward_) {
    event->ignore();  // Qt hands an ignored wheel event to the parent
    return;
  }
  if (kvp::scrollByWheel(*this, *event, wheelCarried_)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}
