/*
 * Ties a text field's tool tip to its text and its placeholder colour to the mouse, the focus and
 * the colour theme. Enter, leave, start of editing, editability and theme changes end in
 * updatePlaceholderTextAttributes, which records the state it applied. The theme handler reads
 * that record, so new colours arrive without changing whether the placeholder looks hovered.
 */
#include "KvOsxTextFieldHover.h"

#include <QtGui/QEnterEvent>

#include "KvColor.h"
#include "KvContactFieldEditability.h"
#include "KvOsxFieldEditor.h"
#include "NotificationCenter.h"

KvOsxTextFieldHover::KvOsxTextFieldHover(const QRectF& frame, QWidget* parent)
    : KvTextField(frame, parent) {
  setControlType(2);
  cell().setTextColor(KvColor::kavaroContactTextFontColor());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

void KvOsxTextFieldHover::setStringValue(const QString& text) {
  setText(text);
  setToolTip(text);
}

void KvOsxTextFieldHover::setEditable(bool editable) {
  kvSetFieldEditable(this, editable);
  updatePlaceholderTextAttributes(false);
}

void KvOsxTextFieldHover::updatePlaceholderTextAttributes(bool hovered) {
  // hovered_ keeps its old value here too, so it still names the state last applied to a
  // placeholder.
  if (placeholder().isEmpty()) return;
  hovered_ = hovered;
  cell().setPlaceholderColor(hovered ? KvColor::kavaroContactTextFontColor()
                                     : KvColor::kavaroContactPlaceholderFontColor());
  update();
}

void KvOsxTextFieldHover::textDidChange() {
  KvTextField::textDidChange();
  // While typing, the newest text is in the editor; without an editor the field's own text is
  // used.
  setToolTip(currentEditor() ? currentEditor()->text() : text());
}

void KvOsxTextFieldHover::didBecomeFirstResponder() {
  // The editor already takes the field's text colour for text and caret.
  KvTextField::didBecomeFirstResponder();
  updatePlaceholderTextAttributes(false);
}

void KvOsxTextFieldHover::enterEvent(QEnterEvent* event) {
  KvTextField::enterEvent(event);
  if (!isEditing()) updatePlaceholderTextAttributes(true);
}

void KvOsxTextFieldHover::leaveEvent(QEvent* event) {
  KvTextField::leaveEvent(event);
  if (!isEditing()) updatePlaceholderTextAttributes(false);
}

void KvOsxTextFieldHover::colorThemeDidChange() {
  cell().setTextColor(KvColor::kavaroContactTextFontColor());
  updatePlaceholderTextAttributes(hovered_);
  update();
}
