/*
 * Turns a press on a view into a window move once the pointer has travelled far enough. An
 * application-wide event filter sees the mouse events before their receivers do; a release, a new
 * press or a lost left button ends the tracking through finish, and a long enough move ends it too
 * and then starts the window move.
 */
#include "WindowDragTracker.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace kvp {

WindowDragTracker::WindowDragTracker(QWidget* view, const QPointF& pressGlobal)
    : QObject(view), view_(view), pressGlobal_(pressGlobal) {
  // The moves and the release go to whichever widget took the press: watched on their way.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WindowDragTracker::~WindowDragTracker() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void WindowDragTracker::finish() {
  if (done_) return;
  done_ = true;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  // Deferred, since finish runs inside this object's own eventFilter, which still uses its members
  // afterwards.
  deleteLater();
}

bool WindowDragTracker::eventFilter(QObject* watched, QEvent* event) {
  if (done_ || !view_) {
    finish();
    return QObject::eventFilter(watched, event);
  }
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress ||
      type == QEvent::MouseButtonDblClick) {
    finish();  // a click: no move
    return QObject::eventFilter(watched, event);
  }
  if (type != QEvent::MouseMove || !watched->isWidgetType())
    return QObject::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (!(mouse->buttons() & Qt::LeftButton)) {
    finish();
    return QObject::eventFilter(watched, event);
  }
  // With a drag distance of 10, 6 right and 3 down makes 9 and passes on; 6 and 4 makes 10 and
  // moves the window.
  if ((mouse->globalPosition() - pressGlobal_).manhattanLength() <
      QApplication::startDragDistance())
    return QObject::eventFilter(watched, event);
  QWindow* window = view_->window()->windowHandle();
  finish();
  if (window) {
    if (starter_)
      starter_(*window);
    else
      window->startSystemMove();
  }
  return true;
}

}  // namespace kvp
