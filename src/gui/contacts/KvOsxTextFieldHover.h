#pragma once

#include "KvTextField.h"

// The borderless value field of the property lists: values are cut at the field's end, and the
// tool tip always shows the full text, also while typing. Main thread only.
class KvOsxTextFieldHover : public KvTextField {
 public:
  explicit KvOsxTextFieldHover(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  // Sets the text and the tool tip.
  void setStringValue(const QString& text);

 protected:
  void textDidChange() override;
};
