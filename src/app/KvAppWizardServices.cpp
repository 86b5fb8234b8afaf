/*
 * Builds the set-up wizard around the concrete online manager; the cast turns a null manager or
 * one of another type into a null result.
 */
#include "KvAppWizardServices.h"

#include "KvCOnlineManager.h"
#include "KvWizardCtrl.h"

std::unique_ptr<QObject> KvAppWizardServices::newWizard(KvCOnlineManagerInterface* onlineManager,
                                                        int bankingMode,
                                                        KvWizardProtocol* delegate) const {
  auto* online = dynamic_cast<KvCOnlineManager*>(onlineManager);
  if (!online) return nullptr;
  return std::make_unique<KvWizardCtrl>(online, bankingMode, delegate);
}
