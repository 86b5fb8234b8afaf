#include "KvOsxScrollView.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <cmath>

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
  // A wheel's notch (no pixel delta, 120 eighths of a degree) scrolls by a line of text, as
  // the pixel steps of the bars alone would move a few pixels only.
  const QPoint notches = event->angleDelta();
  if (event->pixelDelta().isNull() && !notches.isNull()) {
    const int line = fontMetrics().lineSpacing();
    const bool sideways = (event->modifiers() & Qt::AltModifier) || notches.y() == 0;
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    const int delta = sideways ? (notches.x() ? notches.x() : notches.y()) : notches.y();
    const int before = bar->value();
    bar->setValue(before - int(std::lround(delta / 120.0 * line)));
    if (bar->value() != before) {
      event->accept();
      return;
    }
  }
  QAbstractScrollArea::wheelEvent(event);
}
