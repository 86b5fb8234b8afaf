#pragma once

#include "KvPopUpButton.h"

#include "KvWizardContextView.h"

// The FinTS-version step, shown when the bank directory names no version for the bank: 2.2 or
// 3.0 (stored as 220 or 300; 300 when nothing was chosen). Main thread only.
class KvWizardHBCIVersionView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  KvPopUpButton* hbciPopUp() const { return hbciPopUp_; }

 private:
  QPointer<KvPopUpButton> hbciPopUp_;
};
