#include "KvOsxTextView.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>

#include <utility>

#include "KeyCode.h"
#include "KvCNSCharacterSetAdditions.h"

KvOsxTextView::KvOsxTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(true);
  // Lines break between words only, as every drawn label does: a word wider than the line runs
  // past the edge and is cut there instead of going on at the start of the next line.
  setWordWrapMode(QTextOption::WordWrap);
}

void KvOsxTextView::setString(const QString& text) {
  setPlainText(text.isNull() ? QStringLiteral("") : text);
  document()->clearUndoRedoStacks();
}

namespace {

bool isSeparator(QChar c) {
  return KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet().contains(c.unicode());
}

// A key that types a character which is not a blank: the start of a new word.
bool startsWord(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
    return false;
  return text.front().isPrint() && !isSeparator(text.front());
}

}  // namespace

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
  // A modifier pressed on its own (Shift for a capital) keeps the wait for the next word.
  const int pressed = event->key();
  const bool modifierOnly = pressed == Qt::Key_Shift || pressed == Qt::Key_Control ||
                            pressed == Qt::Key_Alt || pressed == Qt::Key_AltGr ||
                            pressed == Qt::Key_Meta || pressed == Qt::Key_CapsLock;
  const bool separateWord = !modifierOnly && std::exchange(separateNextWord_, false);
  if (likeTextFields_) {
    const int code = kvp::keyCode(*event);
    if (code == 36 || code == 76) {
      if (onCommit) onCommit();
      if (holdsWords_) {
        moveCursor(QTextCursor::End);
        separateNextWord_ = true;
      } else {
        selectAll();
      }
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
  if (separateWord && startsWord(*event)) {
    const QString text = toPlainText();
    const QTextCursor cursor = textCursor();
    if (!text.isEmpty() && !cursor.hasSelection() && cursor.position() == text.size() &&
        !isSeparator(text.back()))
      insertPlainText(QStringLiteral(" "));
  }
  QPlainTextEdit::keyPressEvent(event);
}

void KvOsxTextView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  separateNextWord_ = false;
  const Qt::FocusReason reason = event->reason();
  if (likeTextFields_) {
    selectAll();
  } else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
             reason == Qt::OtherFocusReason) {
    // Losing the focus left the caret at the start: what is typed next goes after the text,
    // whichever way the keyboard came.
    moveCursor(QTextCursor::End);
    separateNextWord_ = holdsWords_;
  }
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
