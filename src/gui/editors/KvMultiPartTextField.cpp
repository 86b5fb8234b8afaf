/*
 * Spreads one text over linked fields of limited length. Typing, prepending and pasting cut the
 * text to a field's maximum and hand the remainder to the next field, which nextOrNew takes from
 * the link or asks of the delegate. keyPressed carries the caret over the borders between fields.
 * Delegate callbacks run in the middle of these steps and can change the chain, so some steps hold
 * a QPointer across them.
 */
#include "KvMultiPartTextField.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include <algorithm>
#include <vector>

#include "KeyCode.h"
#include "KvMultiPartTextFieldProtocol.h"
#include "KvOsxFieldEditor.h"

KvMultiPartTextField::KvMultiPartTextField(const QRectF& frame, QWidget* parent)
    : KvTextField(frame, parent) {}

KvMultiPartTextField::~KvMultiPartTextField() { multiPartDelegate_ = nullptr; }

// An existing link wins over the delegate. An answer of this field itself is refused, since it
// would close the chain into a loop, and a back link the delegate has already set is kept.
KvMultiPartTextField* KvMultiPartTextField::nextOrNew() {
  if (next_) return next_;
  if (!multiPartDelegate_) return nullptr;
  KvMultiPartTextField* added = multiPartDelegate_->textFieldWantsNextTextField(*this);
  if (added && added != this) {
    setNextTextField(added);
    if (!added->previousTextField()) added->setPreviousTextField(this);
  }
  return next_;
}

void KvMultiPartTextField::didBecomeFirstResponder() {
  if (multiPartDelegate_) multiPartDelegate_->textFieldDidBecomeFirstResponder(*this);
}

void KvMultiPartTextField::prependText(const QString& text) {
  const QString combined = text + this->text();
  const QString kept = cutText(combined, maximum());
  setText(kept);
  if (multiPartDelegate_) multiPartDelegate_->textDidChangeInTextField(*this);
  if (kept.size() == combined.size()) return;
  // The remainder starts at the length really kept, as cutText can return less than the maximum.
  // With a maximum of 5, "abcd" put before "xy" keeps "abcdx" and passes "y" on.
  if (KvMultiPartTextField* next = nextOrNew()) next->prependText(combined.mid(kept.size()));
}

bool KvMultiPartTextField::keyPressed(const QKeyEvent& event) {
  KvOsxFieldEditor* editor = currentEditor();
  if (!editor) return true;
  // With a selection, the cursor may stand at either end, so its start counts as the caret.
  const int caret = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
  const int code = kvp::keyCode(event);
  if (code == 51 && caret == 0 && !editor->hasSelectedText() && previous_) {
    const QPointer<KvMultiPartTextField> previous = previous_;
    // Read before the focus moves and the delegate is called; after that call only the local
    // pointer and the event are used, as the delegate may remove this empty field.
    const bool empty = text().isEmpty();
    previous->focusWithCaret(int(previous->text().size()));
    if (empty && multiPartDelegate_)
      multiPartDelegate_->lastCharacterWasDeletedFromTextField(*this);
    // The key does its usual work in the field that now has the caret.
    if (previous && previous->currentEditor()) {
      QKeyEvent again(QEvent::KeyPress, event.key(), event.modifiers(), event.nativeScanCode(),
                      event.nativeVirtualKey(), event.nativeModifiers(), event.text());
      QCoreApplication::sendEvent(previous->currentEditor(), &again);
    }
    return false;
  }
  if (code == 123 && caret == 0 && previous_) {
    previous_->focusWithCaret(int(previous_->text().size()));
    return false;
  }
  if (code == 124 && caret == int(text().size()) && !editor->hasSelectedText() && next_) {
    next_->focusWithCaret(0);
    return false;
  }
  if ((code == 126 && previous_) || (code == 125 && next_)) {
    KvMultiPartTextField* target = code == 126 ? previous_.data() : next_.data();
    // The column is kept as far as the text reaches: from caret 12 into a field of 5 characters
    // the caret lands at 5.
    target->focusWithCaret(std::min(caret, int(target->text().size())));
    return false;
  }
  return KvTextField::keyPressed(event);
}

void KvMultiPartTextField::textDidChange() {
  KvOsxFieldEditor* editor = currentEditor();
  const QString current = editor ? editor->text() : text();
  if (current.size() > maximum()) {
    const int caret = editor ? editor->cursorPosition() : 0;
    const QString kept = cutText(current, maximum());
    const QString overflow = current.mid(kept.size());
    if (KvMultiPartTextField* next = nextOrNew()) {
      next->prependText(overflow);
      if (editor) {
        editor->setText(kept);
        editor->setCursorPosition(std::min(caret, int(kept.size())));
      }
      // With a maximum of 5, a sixth character typed at the end leaves the caret at 6, so focus
      // moves on to position 1, behind that character. Typed at caret 2, it pushes the last
      // character out and the caret stays here at 3.
      if (caret > kept.size()) {
        // Typed at the end of a full field: typing goes on in the next one.
        KvTextField::textDidChange();
        next->focusWithCaret(caret - int(kept.size()));
        return;
      }
    }
  }
  KvTextField::textDidChange();
}

bool KvMultiPartTextField::paste(QObject* /*sender*/) {
  dealOut(QGuiApplication::clipboard()->text());
  return true;
}

bool KvMultiPartTextField::dropText(const QString& text) {
  dealOut(text);
  return true;
}

void KvMultiPartTextField::dealOut(const QString& pasted) {
  KvOsxFieldEditor* editor = currentEditor();
  if (!editor || pasted.isEmpty()) return;
  QString own = editor->text();
  int caret = editor->cursorPosition();
  if (editor->hasSelectedText()) {
    caret = editor->selectionStart();
    own.remove(caret, editor->selectedText().size());
  }
  const QString head = own.left(caret);
  QString tail = own.mid(caret);
  // Following fields are drawn in only until the capacity suffices, so later ones keep their text.
  // With maximums of 5, "XYZ" pasted at the end of "abc" before a field "de" makes "abcXYZde",
  // dealt out as "abcXY" and "Zde" with the caret at 6 overall, which is position 1 of the second
  // field.
  if (own.size() + pasted.size() > maximum()) {
    int capacity = maximum();
    for (KvMultiPartTextField* field = next_;
         capacity < head.size() + pasted.size() + tail.size() && field;
         field = field->nextTextField()) {
      tail += field->text();
      capacity += field->maximum();
    }
  }
  QString rest = head + pasted + tail;
  const int caretInAll = int(head.size() + pasted.size());
  struct Dealt {
    KvMultiPartTextField* field;
    int start;
    int length;
  };
  std::vector<Dealt> dealt;
  const QPointer<KvMultiPartTextField> self(this);
  int offset = 0;
  for (KvMultiPartTextField* field = this; field;) {
    QString piece = cutText(rest, field->maximum());
    if (piece.isEmpty() && !rest.isEmpty()) break;  // a field too short for one character
    // Counted before the delegate may replace the piece, because offsets refer to the undivided
    // text and not to what the field shows.
    const int used = int(piece.size());
    KvMultiPartTextFieldProtocol* delegate = field->multiPartDelegate();
    if (delegate && delegate->respondsToReplacementString()) {
      piece = delegate->replacementStringForTextFieldWhenSettingString(*field, piece);
    }
    field->setText(piece);
    if (delegate) delegate->textDidChangeInTextField(*field);
    dealt.push_back({field, offset, used});
    offset += used;
    rest = rest.mid(used);
    if (rest.isEmpty()) break;
    field = field->nextOrNew();
  }
  if (!self || dealt.empty()) return;
  // If the chain ended before the whole paste was placed, the caret goes to the end of the last
  // field filled.
  const bool allPasted = offset >= caretInAll;
  KvMultiPartTextField* focus = dealt.back().field;
  int position = int(focus->text().size());
  if (allPasted) {
    for (const Dealt& d : dealt) {
      // A caret exactly on a border stays at the end of the earlier field.
      if (caretInAll <= d.start + d.length) {
        focus = d.field;
        position = caretInAll - d.start;
        break;
      }
    }
  }
  if (focus == this) {
    // A replacement from the delegate can be shorter than the piece it stands for, so the position
    // is limited to the text really there.
    editor->setCursorPosition(std::clamp(position, 0, int(editor->text().size())));
  } else {
    focus->focusWithCaret(position);
  }
}
