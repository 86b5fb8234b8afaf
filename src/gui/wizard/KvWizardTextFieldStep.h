#pragma once

#include "KvTextField.h"

#include "KvTextFieldDelegate.h"
#include "KvWizardContextView.h"

// A step whose controls are one text field on its strip (the OFX user-ID and server-address
// steps, and the bank search). Main thread only.
class KvWizardTextFieldStep : public KvWizardContextView, public KvTextFieldDelegate {
 public:
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  KvTextField* textField() const { return textField_; }

 protected:
  using KvWizardContextView::KvWizardContextView;
  // Builds the field with its placeholder key, text and object name.
  void buildField(const char* placeholder, const QString& text, const QString& name);

 private:
  QPointer<KvView> background_;
  QPointer<KvTextField> textField_;
};
