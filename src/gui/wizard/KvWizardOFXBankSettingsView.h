/*
 * Declares a wizard step whose controls are created in initContextView() and used by the other
 * overrides, so that call has to come first.
 */
#pragma once

#include "KvPopUpButton.h"
#include "KvTextField.h"

#include "KvTextFieldDelegate.h"
#include "KvWizardContextView.h"

// The OFX bank-settings step: FID, ORG and OFX version typed by hand. Main thread only.
class KvWizardOFXBankSettingsView : public KvWizardContextView, public KvTextFieldDelegate {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void setNextKeyView(QWidget* view) override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  bool canCloseForNextView() override;
  KvTextField* fidTextField() const { return fidTextField_; }
  KvTextField* orgTextField() const { return orgTextField_; }
  KvPopUpButton* versionPopUpButton() const { return versionPopUpButton_; }

 private:
  // These pointers do not own the controls; each becomes null when its control is destroyed.
  QPointer<KvView> fidBackground_, orgBackground_;
  QPointer<KvTextField> fidTextField_, orgTextField_;
  QPointer<KvPopUpButton> versionPopUpButton_;
};
