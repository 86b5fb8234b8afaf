#include "KvOsxClickNotificationView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include "KvOsxClickNotificationProtocol.h"

KvOsxClickNotificationView::KvOsxClickNotificationView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // A click the user aims at a view of the window reaches it: closing a menu and doing what the
  // user clicked are one click, not two.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvOsxClickNotificationView::~KvOsxClickNotificationView() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KvOsxClickNotificationView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if (!press && type != QEvent::MouseButtonRelease) return false;
  // The views of this window only; a click unhandled by a view goes on to its parent, and is
  // counted once.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window())
    return false;
  if (press) {
    pressed_ = true;
  } else if (pressed_) {
    pressed_ = false;
    if (delegate_) delegate_->clickNotificationInParentWindow();
  }
  return false;
}
