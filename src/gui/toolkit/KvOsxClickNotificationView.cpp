#include "KvOsxClickNotificationView.h"

#include <QtGui/QMouseEvent>

#include "KvOsxClickNotificationProtocol.h"

KvOsxClickNotificationView::KvOsxClickNotificationView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

void KvOsxClickNotificationView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void KvOsxClickNotificationView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (delegate_) delegate_->clickNotificationInParentWindow();
}
