#pragma once

#include "KvPopUpButton.h"

#include "KvWizardContextView.h"

// The country step, shown when the wizard starts without a banking mode: Germany leads to the
// FinTS steps, the USA to the OFX steps; another country is refused when chosen. Main thread
// only.
class KvWizardCountryView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  bool canCloseForNextView() override;
  void changeCountryAction(qint64 tag);
  KvPopUpButton* countryPopUp() const { return countryPopUp_; }

 private:
  QPointer<KvPopUpButton> countryPopUp_;
};
