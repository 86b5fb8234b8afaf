#include "KvWorkWindow.h"

#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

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
