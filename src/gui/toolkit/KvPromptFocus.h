#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;

// Puts the keyboard into a prompt's first field and keeps it there until the user acts. On a
// real display the window manager activates a window some time after it is shown, and may
// activate another window first (the one under a prompt that just closed); a focus given before
// that is at best remembered, and keys typed meanwhile go elsewhere. So the field's window is
// raised and activated, and the field is focused again each time that window becomes active,
// until a key or click reaches the window or the field goes. Lives with the field; main thread
// only.
class KvPromptFocus : public QObject {
 public:
  // Focuses `field` through `focus` (a field that starts its editing its own way), or with
  // setFocus without one. A second call for the same field starts over.
  static void focusFirstField(QWidget* field, std::function<void()> focus = {});
  // The watcher of `field` while one waits for the user (for the tests), else null.
  static KvPromptFocus* watching(const QWidget* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KvPromptFocus(QWidget* field, std::function<void()> focus);
  ~KvPromptFocus() override;
  // The field holds the keyboard (itself or its editor).
  bool fieldHasFocus() const;
  void focusField();
  void refocusSoon();
  void stop();

  QPointer<QWidget> field_;
  QPointer<QWidget> window_;
  std::function<void()> focus_;
  bool queued_ = false;
};
