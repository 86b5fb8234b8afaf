#pragma once

#include "KvTextField.h"

// The amount editor's field: text only, right-aligned, clear background, truncating at the
// tail; on focus the caret takes the text colour and the whole text is selected.
class KvAmountEditorTextField : public KvTextField {
 public:
  KvAmountEditorTextField(const QRectF& frame, KvTextFieldDelegate* delegate,
                          QWidget* parent = nullptr);

  // YES makes the field read-only.
  bool isOnlyAmountView() const { return isOnlyAmountView_; }
  void setIsOnlyAmountView(bool only);
  void selectAllAfterBecomingFirstResponder();

 protected:
  void didBecomeFirstResponder() override;

 private:
  bool isOnlyAmountView_ = false;
};
