/*
 * Reads and moves the keyboard focus of a window, giving the current holder a chance to refuse
 * before anything changes.
 */
#include "FirstResponder.h"

#include <QtWidgets/QWidget>

#include "ResponderInterface.h"

namespace kvp {

QWidget* FirstResponder::windowOf(const QWidget* view) {
  if (!view || !view->parentWidget()) return nullptr;
  return view->window();
}

QWidget* FirstResponder::firstResponderOfWindow(const QWidget* window) {
  if (!window) return nullptr;
  QWidget* focus = window->focusWidget();
  if (!focus || !window->isAncestorOf(focus)) return nullptr;
  return focus;
}

bool FirstResponder::makeFirstResponder(QWidget* window, QWidget* responder) {
  if (!window) return false;
  QWidget* current = firstResponderOfWindow(window);
  // Already in place, so the widget is not asked to resign in favour of itself.
  if (current == responder && responder) return true;
  for (QWidget* widget = current; widget && widget != window; widget = widget->parentWidget()) {
    if (auto* candidate = dynamic_cast<ResponderInterface*>(widget)) {
      // Only the nearest widget implementing the interface is asked, starting at the focus widget
      // and stopping below the window; its answer decides.
      if (!candidate->resignFirstResponder()) return false;
      break;
    }
  }
  if (responder) {
    responder->setFocus(Qt::OtherFocusReason);
  } else if (current) {
    current->clearFocus();
  }
  return true;
}

}  // namespace kvp
