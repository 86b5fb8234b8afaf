/*
 * Finds the pending edit around a focus widget, has it hand on its typed text, and puts the caret
 * and selection back if that moved them. The place is recorded before the commit and compared with
 * a second reading after it. Widgets other than line edits and text views are committed too, but
 * have no place to restore.
 */
#include "KvPendingEditProtocol.h"

#include <QtCore/QPointer>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <optional>

namespace {

// Where the caret and the selection of a line edit or a text view lay, with its text.
struct Place {
  QString text;
  int anchor = 0;
  int position = 0;
};

std::optional<Place> placeOf(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
    const int position = line->cursorPosition();
    int anchor = position;
    if (line->hasSelectedText()) {
      const int start = line->selectionStart();
      const int end = line->selectionEnd();
      // QLineEdit reports the selection's two ends but not its anchor, which is the end away from
      // the caret: for 2 to 5 with the caret at 2, the anchor is 5.
      anchor = position == start ? end : start;
    }
    return Place{line->text(), anchor, position};
  }
  QTextCursor cursor;
  QString text;
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
    cursor = plain->textCursor();
    text = plain->toPlainText();
  } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
    cursor = rich->textCursor();
    text = rich->toPlainText();
  } else {
    return std::nullopt;
  }
  return Place{text, cursor.anchor(), cursor.position()};
}

void restorePlace(QWidget* widget, const Place& place) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (place.anchor == place.position)
      line->setCursorPosition(place.position);
    else
      line->setSelection(place.anchor, place.position - place.anchor);
    return;
  }
  // textCursor() returns a copy, so the moved cursor must be handed back through setTextCursor to
  // take effect.
  const auto apply = [&](QTextCursor cursor) {
    cursor.setPosition(place.anchor);
    cursor.setPosition(place.position, QTextCursor::KeepAnchor);
    return cursor;
  };
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    plain->setTextCursor(apply(plain->textCursor()));
  else if (auto* rich = qobject_cast<QTextEdit*>(widget))
    rich->setTextCursor(apply(rich->textCursor()));
}

}  // namespace

KvPendingEditProtocol* KvPendingEditProtocol::editHolding(QWidget* widget) {
  // The search includes the window itself but does not go on to the window's parent.
  for (QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget())
    if (auto* edit = dynamic_cast<KvPendingEditProtocol*>(at)) return edit;
  return nullptr;
}

bool KvPendingEditProtocol::commitPendingEditHolding(QWidget* focus) {
  KvPendingEditProtocol* edit = editHolding(focus);
  if (!edit || !edit->hasPendingEdit()) return false;
  // The commit may delete the focus widget; the guarded pointer then turns null, and the result is
  // still true.
  const QPointer<QWidget> alive(focus);
  const std::optional<Place> before = placeOf(focus);
  edit->commitPendingEdit();
  if (!alive || !before) return true;
  // A refresh of the field from the data it was just given may set the same text again.
  const std::optional<Place> after = placeOf(alive);
  // With a different text the old positions could point at other characters, so the caret is then
  // left where the commit put it.
  if (after && after->text == before->text &&
      (after->anchor != before->anchor || after->position != before->position))
    restorePlace(alive, *before);
  return true;
}
