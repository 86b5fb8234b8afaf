#pragma once

class QWidget;

namespace kvp {

// The window's first responder is its focus widget. Changing it first asks the current one (and
// its ancestors below the window that implement ResponderInterface) whether it resigns.
class FirstResponder {
 public:
  FirstResponder() = delete;

  // The window of a view: its top-level ancestor, never the view itself (null for a window).
  static QWidget* windowOf(const QWidget* view);
  // The first responder of `window` (its focus widget inside it), or null.
  static QWidget* firstResponderOfWindow(const QWidget* window);
  // Makes `responder` (null: no widget) first responder of `window`. False, changing nothing,
  // when the current responder refuses to resign.
  static bool makeFirstResponder(QWidget* window, QWidget* responder);
};

}  // namespace kvp
