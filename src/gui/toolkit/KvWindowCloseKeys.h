#pragma once

#include <QtCore/QObject>

class QKeyEvent;
class QWidget;

// Ctrl+W closes every window, and Escape every window but a database window, for the whole
// program: a window without the database window's menu bar has no other key to close it. A key
// closes a window only when nothing inside it took the key: an open pop-up, completion list or date
// picker, a field editor that cancels its edit and a window of its own with a use for Escape act
// first, and while a short-lived window of its own (a quick menu, a pop-over) shows, Escape leaves
// the window open. Closing is the window's close button's close, so a form with unsent changes does
// what that button does. Prompts (alerts, password questions) answer Escape with their own way-out
// button and are left to it. Watches the whole application while it lives; main thread only.
class KvWindowCloseKeys : public QObject {
 public:
  explicit KvWindowCloseKeys(QObject* parent = nullptr);
  ~KvWindowCloseKeys() override;

  // Marks `window` as a main window: Escape never closes it (Ctrl+W still does).
  static void keepOpenOnEscape(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands `key` to `window` as the key would have reached it; true when something there took it.
  bool windowTakesKey(QWidget* window, const QKeyEvent& key);

  bool redelivering_ = false;
};
