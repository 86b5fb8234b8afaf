#include "KvOsxTextView.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>

#include "KeyCode.h"

KvOsxTextView::KvOsxTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(true);
}

void KvOsxTextView::setString(const QString& text) {
  setPlainText(text.isNull() ? QStringLiteral("") : text);
  document()->clearUndoRedoStacks();
}

bool KvOsxTextView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->matches(QKeySequence::Undo) && !document()->isUndoAvailable()) ||
        (key->matches(QKeySequence::Redo) && !document()->isRedoAvailable())) {
      event->ignore();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void KvOsxTextView::keyPressEvent(QKeyEvent* event) {
  if (likeTextFields_) {
    const int code = kvp::keyCode(*event);
    if (code == 36 || code == 76) {
      if (onCommit) onCommit();
      selectAll();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
      if (onCommit) onCommit();
      const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
      // The plain-text edit's own answer refuses to move while it takes tabs.
      QWidget::focusNextPrevChild(forward);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void KvOsxTextView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  if (likeTextFields_) selectAll();
  if (onBecomeFirstResponder) onBecomeFirstResponder();
}

void KvOsxTextView::focusOutEvent(QFocusEvent* event) {
  if (event->reason() != Qt::PopupFocusReason) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
  }
  QPlainTextEdit::focusOutEvent(event);
  if (onResignFirstResponder) onResignFirstResponder();
}
