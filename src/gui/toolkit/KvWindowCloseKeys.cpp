/*
 * Turns an Escape or Ctrl+W that nobody used into a close of the window it reached. An
 * application-wide event filter picks out the key and the kind of window, offers the window a copy
 * of the key, and closes it only when the copy comes back unused. That copy passes through the
 * same filter, so redelivering_ is set meanwhile to let it by. Database windows are passed over
 * for both keys.
 */
#include "KvWindowCloseKeys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "KvOsxDBWindow.h"
#include "KvWorkWindow.h"

namespace {

const char* const kKeepOnEscapeProperty = "kvKeepOpenOnEscape";

enum class CloseKey { None, Escape, CtrlW };

CloseKey closeKeyOf(const QKeyEvent& key) {
  // Keypad keys carry an extra modifier that must not count. The comparisons below are exact, so
  // Ctrl+Shift+W gives None.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return CloseKey::Escape;
  if (key.key() == Qt::Key_W && modifiers == Qt::ControlModifier) return CloseKey::CtrlW;
  return CloseKey::None;
}

// Whether a quick menu, pop-over or tool window of `window`'s own shows: Escape is meant for it.
bool showsShortLivedWindowOf(QWidget* window) {
  // KvWorkWindow::of climbs through nested short-lived windows, so a menu opened from another menu
  // still counts for the window at the bottom.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible() && KvWorkWindow::isTransient(top) &&
        KvWorkWindow::of(top) == window)
      return true;
  return false;
}

}  // namespace

KvWindowCloseKeys::KvWindowCloseKeys(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvWindowCloseKeys::~KvWindowCloseKeys() {
  // The application object may be gone before this one, and then there is no filter to remove.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void KvWindowCloseKeys::keepOpenOnEscape(QWidget* window) {
  if (window) window->setProperty(kKeepOnEscapeProperty, true);
}

bool KvWindowCloseKeys::windowTakesKey(QWidget* window, const QKeyEvent& key) {
  // The copy has an accepted flag of its own. QWidget's default key handler clears it, which tells
  // an unused key from a used one.
  QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                 key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                 key.count());
  redelivering_ = true;
  const QPointer<QWidget> alive(window);
  const bool handled = QCoreApplication::sendEvent(window, &copy);
  redelivering_ = false;
  // A handler may delete its window. That counts as taken, so the caller does not touch the dead
  // pointer.
  return !alive || (handled && copy.isAccepted());
}

bool KvWindowCloseKeys::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches the window itself only when no widget inside took it on its way up.
  if (redelivering_ || event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return QObject::eventFilter(watched, event);
  auto* window = static_cast<QWidget*>(watched);
  const auto& key = *static_cast<const QKeyEvent*>(event);
  const CloseKey closeKey = closeKeyOf(key);
  if (closeKey == CloseKey::None || !window->isWindow() || KvWorkWindow::isTransient(window) ||
      KvWorkWindow::isPrompt(window) || dynamic_cast<KvOsxDBWindow*>(window))
    return QObject::eventFilter(watched, event);
  // Worked out before the window gets the key: a handler may hide the pop-over, and a later check
  // would find none and let the same Escape close the window too.
  const bool escapeIsForAnother =
      closeKey == CloseKey::Escape &&
      (window->property(kKeepOnEscapeProperty).toBool() || showsShortLivedWindowOf(window));
  // The window's own handlers come first; what they leave closes the window.
  if (windowTakesKey(window, key) || escapeIsForAnother) return true;
  window->close();
  // The window may refuse to close, but the key is used up either way, as the window has already
  // seen it.
  return true;
}
