#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

class QFocusEvent;
class QKeyEvent;

// The field laid over a row's title in the organizer while the user renames the row's element.
// Return, Enter, leaving the field or a mouse press anywhere outside it ends the editing and
// hands the text to the commit function once; Escape ends it without handing anything. Ended, the
// field hides and goes on the next turn. Main thread only.
class KvOrganizerTitleEditor : public QLineEdit {
 public:
  KvOrganizerTitleEditor(QWidget* parent, std::function<void(const QString&)> commit);
  ~KvOrganizerTitleEditor() override;

  // Ends the editing, handing the text on; nothing once ended.
  void finish();
  // Ends the editing, dropping the text; nothing once ended.
  void cancel();
  bool isEnded() const { return ended_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void end();

  std::function<void(const QString&)> commit_;
  bool ended_ = false;
};
