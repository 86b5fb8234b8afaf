#include "KvForeignDoubleClickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

KvForeignDoubleClickGuard::KvForeignDoubleClickGuard(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvForeignDoubleClickGuard::~KvForeignDoubleClickGuard() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KvForeignDoubleClickGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
       type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) ||
      !watched->isWindowType())
    return QObject::eventFilter(watched, event);
  // The window system's clicks reach the top-level window first: the window they came to is the
  // one the user clicked in.
  auto* window = static_cast<QWindow*>(watched);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      previousPressWindow_ = lastPressWindow_;
      lastPressWindow_ = window;
      // A new press ends any dropped click (its release went elsewhere).
      droppingIn_ = nullptr;
      droppingButton_ = Qt::NoButton;
      break;
    case QEvent::MouseButtonDblClick:
      // The second press came (as a press) just before this event: the first press is the one
      // before it. A window that closed meanwhile no longer counts as the same window.
      if (lastPressWindow_ == window && previousPressWindow_ != window) {
        droppingIn_ = window;
        droppingButton_ = mouse->button();
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (droppingIn_ == window && (mouse->buttons() & droppingButton_)) return true;
      break;
    case QEvent::MouseButtonRelease:
      if (droppingIn_ == window && mouse->button() == droppingButton_) {
        droppingIn_ = nullptr;
        droppingButton_ = Qt::NoButton;
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
