#pragma once

#include "KvWizardTextFieldStep.h"

// The OFX server-address step, shown when the bank settings were typed by hand and no usable
// address is known. Main thread only.
class KvWizardOFXServerURLView : public KvWizardTextFieldStep {
 public:
  using KvWizardTextFieldStep::KvWizardTextFieldStep;
  void initContextView() override;
  bool canCloseForNextView() override;
};
