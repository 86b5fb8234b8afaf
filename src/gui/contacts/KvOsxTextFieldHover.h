#pragma once

#include "KvTextField.h"

class QEnterEvent;

// The borderless value field of the property lists: values are cut at the field's end, and the
// tool tip always shows the full text, also while typing. An empty field's placeholder is dimmed
// and takes the text colour while the mouse is over the field and it is not being edited. Main
// thread only.
class KvOsxTextFieldHover : public KvTextField {
 public:
  explicit KvOsxTextFieldHover(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  // Sets the text and the tool tip.
  void setStringValue(const QString& text);
  // Whether the field takes the focus and clicks; the placeholder returns to its dimmed colour.
  void setEditable(bool editable);
  // The placeholder in the text colour (hovered) or dimmed; nothing without a placeholder.
  void updatePlaceholderTextAttributes(bool hovered);
  bool placeholderIsHovered() const { return hovered_; }

 protected:
  void textDidChange() override;
  void didBecomeFirstResponder() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void colorThemeDidChange();

  bool hovered_ = false;
};
