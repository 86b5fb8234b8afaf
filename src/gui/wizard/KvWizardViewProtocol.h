#pragma once

// What the wizard view's buttons ask of the wizard controller. Main thread only.
class KvWizardViewProtocol {
 public:
  virtual ~KvWizardViewProtocol() = default;
  virtual void nextView() = 0;
  virtual void previousView() = 0;
  virtual void cancelWizard() = 0;
};
