#pragma once

#include "KvWizardTextFieldStep.h"

#include <memory>

class KvOFXBankInfoBank;
class KvOFXBankNameAutoCompletionCtrl;

// The first OFX step: the bank's name, typed or chosen from the OFX bank directory. A directory
// bank brings its FID, ORG, server address and version (of its preferred service); a typed name
// drops what an earlier directory choice brought. Main thread only.
class KvWizardOFXBankSearchView : public KvWizardTextFieldStep {
 public:
  using KvWizardTextFieldStep::KvWizardTextFieldStep;
  ~KvWizardOFXBankSearchView() override;
  void initContextView() override;
  bool canCloseForNextView() override;
  void controlTextDidChange(KvTextField& field) override;
  bool controlTextShouldEndEditing(KvTextField& field) override;
  void userDidSelectAutocompletionObject(const QVariant& object);
  void bankNameChanged(const std::optional<QString>& name);

  // The service a bank is set up from when it has several, the same whatever their order: an
  // https address that passes the address check first, then the highest protocol version, then
  // the lowest FID. None without services.
  static std::optional<int> preferredService(const KvOFXBankInfoBank& bank);

 private:
  void textFieldStringDidChange();
  bool informationUpdated_ = false;
  std::unique_ptr<KvOFXBankNameAutoCompletionCtrl> completion_;
};
