/*
 * Shows an amount right-aligned and prepares the shared editor each time the field gets the focus.
 * The read-only flag and text colour are applied first; selecting the text waits for the next turn
 * of the event loop.
 */
#include "KvAmountEditorTextField.h"

#include "KvOsxFieldEditor.h"

#include <QtCore/QTimer>

KvAmountEditorTextField::KvAmountEditorTextField(const QRectF& frame, KvTextFieldDelegate* delegate,
                                                 QWidget* parent)
    : KvTextField(frame, parent) {
  setControlType(2);
  cell().setAlignment(Qt::AlignRight);
  setDelegate(delegate);
}

// Without a current editor the flag is only stored; didBecomeFirstResponder applies it later.
void KvAmountEditorTextField::setIsOnlyAmountView(bool only) {
  isOnlyAmountView_ = only;
  if (KvOsxFieldEditor* editor = currentEditor()) editor->setReadOnly(only);
}

void KvAmountEditorTextField::didBecomeFirstResponder() {
  if (KvOsxFieldEditor* editor = currentEditor()) {
    editor->setReadOnly(isOnlyAmountView_);
    QPalette palette = editor->palette();
    if (cell().textColor()) palette.setColor(QPalette::Text, cell().textColor()->systemColor());
    editor->setPalette(palette);
  }
  QTimer::singleShot(0, this, [this] { selectAllAfterBecomingFirstResponder(); });
}

void KvAmountEditorTextField::selectAllAfterBecomingFirstResponder() {
  KvOsxFieldEditor* editor = currentEditor();
  // Keys typed before this turn came are the user's amount, not text to select away.
  if (editor && !editor->hasSelectedText() && !editor->isModified()) editor->selectAll();
}
