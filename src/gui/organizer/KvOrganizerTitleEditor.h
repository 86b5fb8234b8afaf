#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>

#include "KvPendingEditProtocol.h"

class QFocusEvent;
class QKeyEvent;

// The field laid over a row's title in the organizer while the user renames the row's element.
// Return, Enter, leaving the field or a mouse press anywhere outside it ends the editing and
// hands the text to the commit function once; Escape ends it without handing anything. Ended, the
// field hides and goes on the next turn. What is typed can be taken in while the editing goes on
// (KvPendingEditProtocol). Main thread only.
class KvOrganizerTitleEditor : public QLineEdit, public KvPendingEditProtocol {
 public:
  KvOrganizerTitleEditor(QWidget* parent, std::function<void(const QString&)> commit);
  ~KvOrganizerTitleEditor() override;

  // Ends the editing, handing the text on; nothing once ended.
  void finish();
  // Ends the editing, dropping the text; nothing once ended.
  void cancel();
  bool isEnded() const { return ended_; }

  // Text typed since the editing began or was last taken in.
  bool hasPendingEdit() const override;
  // Hands the text on as finish() would and goes on editing.
  void commitPendingEdit() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void end();

  std::function<void(const QString&)> commit_;
  bool ended_ = false;
  bool committing_ = false;  // what was typed is being taken in; the editing goes on
};
