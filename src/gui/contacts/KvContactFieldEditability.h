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

// Ends the edit running anywhere in the view's window, so the edited field stores its text.
inline void kvEndEditingInWindow(QWidget* view) {
  QWidget* window = view ? kvp::FirstResponder::windowOf(view) : nullptr;
  if (window && kvp::FirstResponder::firstResponderOfWindow(window))
    kvp::FirstResponder::makeFirstResponder(window, nullptr);
}
