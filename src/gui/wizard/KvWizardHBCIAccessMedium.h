#pragma once

#include "KvPopUpButton.h"

#include "KvWizardContextView.h"

// The access-medium step of the FinTS path: how the user logs in, with PIN/TAN or with a chip
// card of the DDV procedure. Main thread only.
class KvWizardHBCIAccessMedium : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Stores the chosen medium ("medium" 0 when the pop-up was never touched).
  bool canCloseForNextView() override;
  void changeAccessMedium(qint64 medium);
  KvPopUpButton* mediumPopUp() const { return mediumPopUp_; }

 private:
  QPointer<KvPopUpButton> mediumPopUp_;
};
