/*
 * Turns a line edit into a password input by closing the ways its text could be taken out:
 * dragging, the copy and cut keys, and the context menu. Gaining focus posts a notification with
 * the field as sender, and Return runs the action set last.
 */
#include "KvOsxSecureTextField.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>

#include "NotificationCenter.h"
#include "ThemePalette.h"

KvOsxSecureTextField::KvOsxSecureTextField(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setDragEnabled(false);
  setReadOnly(false);
  setEnabled(true);
  kvp::ThemePalette::follow(this);
}

const QString& KvOsxSecureTextField::becomeFirstResponderNotification() {
  static const QString name = QStringLiteral("KvTextFieldBecomeFirstResponder");
  return name;
}

void KvOsxSecureTextField::setText(const QString& text) {
  QLineEdit::setText(text.isNull() ? QStringLiteral("") : text);
}

void KvOsxSecureTextField::setTargetAction(const QObject* target, std::function<void()> action) {
  // Removes whatever is connected to returnPressed, so a new action replaces the old one, and a
  // null target or empty action just clears it.
  disconnect(this, &QLineEdit::returnPressed, nullptr, nullptr);
  if (!target || !action) return;
  connect(this, &QLineEdit::returnPressed, target, std::move(action));
}

void KvOsxSecureTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!hasFocus()) return;  // refused (disabled, hidden): nothing to announce
  kvp::NotificationCenter::defaultCenter().post(becomeFirstResponderNotification(), this);
}

void KvOsxSecureTextField::keyPressEvent(QKeyEvent* event) {
  // A secret never leaves the field through the clipboard.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// Accepted without showing a menu, so the request does not pass on to the parent widget either.
void KvOsxSecureTextField::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
