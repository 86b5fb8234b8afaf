#pragma once

#include <QtWidgets/QWidget>

// A field that is not editable takes neither focus nor clicks, so it reads as plain text.
inline void kvSetFieldEditable(QWidget* field, bool editable) {
  if (!field) return;
  field->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
  field->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
}

inline bool kvFieldIsEditable(const QWidget* field) {
  return field && field->focusPolicy() != Qt::NoFocus;
}

#include "FirstResponder.h"
#include "KvTextField.h"

// Ends the edit running anywhere in the view's window, so the edited field stores its text. A
// click on a button may have taken the focus from a field that is still being edited: such a
// field ends its edit too.
inline void kvEndEditingInWindow(QWidget* view) {
  QWidget* window = view ? kvp::FirstResponder::windowOf(view) : nullptr;
  if (!window) return;
  if (kvp::FirstResponder::firstResponderOfWindow(window))
    kvp::FirstResponder::makeFirstResponder(window, nullptr);
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* field = dynamic_cast<KvTextField*>(child); field && field->isEditing())
      field->resignFirstResponder();
}
