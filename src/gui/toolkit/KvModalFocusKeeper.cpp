/*
 * Filters the application's events for the activation of a window that modalOver finds blocked,
 * then queues one step that gives activation back to the modal window. The activation event itself
 * is always passed on.
 */
#include "KvModalFocusKeeper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

// The modal window `window` is blocked by, else null.
QWidget* modalOver(const QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible() || !window || window == modal) return nullptr;
  if (modal->isAncestorOf(window)) return nullptr;
  // A window-modal sheet blocks its own window only.
  if (modal->windowModality() == Qt::WindowModal) {
    // A window-modal window without a parent has no owner here, so it counts as blocking nothing.
    const QWidget* owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    if (owner != window) return nullptr;
  }
  return modal;
}

}  // namespace

KvModalFocusKeeper::KvModalFocusKeeper(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvModalFocusKeeper::~KvModalFocusKeeper() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KvModalFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  // While a step is queued, further activations are ignored; the queued step looks at the state as
  // it is when it runs.
  if (event->type() != QEvent::WindowActivate || !watched->isWidgetType() || queued_)
    return QObject::eventFilter(watched, event);
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() || !modalOver(window)) return QObject::eventFilter(watched, event);
  // After this turn: the activation under way ends first.
  queued_ = true;
  QTimer::singleShot(0, this, [this] {
    queued_ = false;
    // Asked again because the modal window may have closed or changed since the event; a pointer
    // kept from then could dangle.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    QWidget* active = QApplication::activeWindow();
    if (active == modal || (active && modal->isAncestorOf(active))) return;
    modal->raise();
    modal->activateWindow();
  });
  return QObject::eventFilter(watched, event);
}
