#include "KvWorkWindow.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// The window `window` was shown for: its parent's window, else the window its platform window is
// transient for (the quick menus are windows of their own, tied to their window only there).
QWidget* ownerOf(const QWidget* window) {
  if (QWidget* parent = window->parentWidget()) return parent->window();
  const QWindow* handle = window->windowHandle();
  const QWindow* transientParent = handle ? handle->transientParent() : nullptr;
  if (!transientParent) return nullptr;
  for (QWidget* candidate : QApplication::topLevelWidgets())
    if (candidate->windowHandle() == transientParent) return candidate;
  return nullptr;
}

const char* const kPromptProperty = "kvPromptWindow";

bool isShortLived(const QWidget* window) {
  return KvWorkWindow::isTransient(window) || KvWorkWindow::isPrompt(window);
}

}  // namespace

void KvWorkWindow::markAsPrompt(QWidget* window) {
  if (window) window->setProperty(kPromptProperty, true);
}

bool KvWorkWindow::isPrompt(const QWidget* window) {
  return window && window->property(kPromptProperty).toBool();
}

bool KvWorkWindow::isTransient(const QWidget* window) {
  if (!window) return false;
  const Qt::WindowType type = window->windowType();
  return type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip;
}

QWidget* KvWorkWindow::of(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  // Bounded: a cycle of transient parents would otherwise never end.
  for (int depth = 0; window && isShortLived(window) && depth < 16; ++depth)
    window = ownerOf(window);
  return window && !isShortLived(window) ? window : nullptr;
}

QWidget* KvWorkWindow::active() {
  QWidget* window = QApplication::activeWindow();
  for (int depth = 0; window && depth < 16; ++depth) {
    if (window->isVisible() && !isShortLived(window)) return window;
    window = ownerOf(window);
  }
  return nullptr;
}

QWidget* KvWorkWindow::ownerFor(QWidget* requested) {
  // A window not shown yet (being made) or gone from the screen has no place of its own yet:
  // the alert goes to the window the user works in.
  QWidget* owner = of(requested);
  if (owner && owner->isVisible() && !owner->isMinimized()) return owner;
  owner = active();
  return owner && owner->isVisible() && !owner->isMinimized() ? owner : nullptr;
}

void KvWorkWindow::placeOver(QWidget* shown, QWidget* owner, bool atTheTop) {
  if (!shown) return;
  if (owner == shown->window()) owner = nullptr;
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  // A window with a parent widget gets its parent's window as transient parent from Qt itself;
  // making its native window here, ahead of its show, kept an alert's window tree alive.
  if (owner && !shown->parentWidget()) {
    shown->winId();
    if (QWindow* handle = shown->windowHandle()) handle->setTransientParent(owner->windowHandle());
  }
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect under = owner ? owner->frameGeometry() : area;
  const QSize size = shown->frameGeometry().size();
  QPoint at(under.center().x() - size.width() / 2, under.center().y() - size.height() / 2);
  if (owner && atTheTop) at.setY(owner->geometry().top());
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  shown->move(at);
}

QWidget* KvWorkWindow::waitingPrompt(const QWidget* besides) {
  const auto waits = [besides](const QWidget* window) {
    return window && window != besides && window->isVisible() && isPrompt(window) &&
           window->windowModality() != Qt::NonModal;
  };
  if (QWidget* active = QApplication::activeWindow(); waits(active)) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (waits(top)) return top;
  return nullptr;
}

void KvWorkWindow::bringForward(QWidget* window) {
  if (!window) return;
  QWidget* prompt = waitingPrompt(window);
  if (!prompt) {
    window->show();
    window->raise();
    window->activateWindow();
    return;
  }
  const bool withoutActivating = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
  // A prompt of the window itself stays in front of it: the window comes up with it. Activating
  // the window instead would hand it the keys until the window system passed them on to the
  // prompt, and keys typed meanwhile would be lost.
  if (prompt->parentWidget() && prompt->parentWidget()->window() == window) window->raise();
  // Whatever the window system did with the new window, the question stands above it with the
  // keys.
  prompt->raise();
  prompt->activateWindow();
}
