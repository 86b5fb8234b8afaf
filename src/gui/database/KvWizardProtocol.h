#pragma once

class QWidget;

namespace kvp {
class ManagedObject;
}

// The delegate of the online-provider set-up wizard: the wizard shows its pages through it and
// reports how it ended. Main thread only.
class KvWizardProtocol {
 public:
  virtual ~KvWizardProtocol() = default;
  // The wizard's current page (owned by the wizard's delegate while shown).
  virtual void showWizardView(QWidget* view) = 0;
  // The provider the wizard created, or null when it ended without one.
  virtual void wizardDidFinishWithObject(kvp::ManagedObject* provider) = 0;
  virtual void wizardWasCanceled() = 0;
};
