#pragma once

#include <QtCore/QObject>

// Keeps the keyboard with the modal window on screen: when a window that the modal window blocks
// becomes active (the window manager hands the focus back to the window under a prompt that just
// closed, or to a window shown at the same start), the modal window is activated again, so the
// keys typed next reach its field and its Return and Escape. Watches the whole application while
// it lives; main thread only.
class KvModalFocusKeeper : public QObject {
 public:
  explicit KvModalFocusKeeper(QObject* parent = nullptr);
  ~KvModalFocusKeeper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool queued_ = false;
};
