#pragma once

#include "KvTextField.h"

#include "KvWizardContextView.h"

// The FinTS server-address step, shown when neither the bank directory nor a bank record gives
// the bank's address. Main thread only.
class KvWizardHBCIServerURLView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Stores the address when it passes `serverURLisURL`.
  bool canCloseForNextView() override;
  // Shows the reason and answers false for an address that is not acceptable.
  bool serverURLisURL() const;
  KvTextField* serverURLField() const { return serverURLField_; }

 private:
  QPointer<KvView> textFieldBackgroundView_;
  QPointer<KvTextField> serverURLField_;
};
