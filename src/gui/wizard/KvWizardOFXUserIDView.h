#pragma once

#include "KvWizardTextFieldStep.h"

// The OFX user-ID step. An empty field is refused with a message. Main thread only.
class KvWizardOFXUserIDView : public KvWizardTextFieldStep {
 public:
  using KvWizardTextFieldStep::KvWizardTextFieldStep;
  void initContextView() override;
  bool canCloseForNextView() override;
};
