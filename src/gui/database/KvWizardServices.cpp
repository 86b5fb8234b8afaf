#include "KvWizardServices.h"

namespace {

KvWizardServices::Factory& installedWizardFactory() {
  static KvWizardServices::Factory factory;
  return factory;
}

}  // namespace

void KvWizardServices::installFactory(Factory factory) {
  installedWizardFactory() = std::move(factory);
}

bool KvWizardServices::hasWizard() { return static_cast<bool>(installedWizardFactory()); }

std::unique_ptr<QObject> KvWizardServices::newWizard(KvCOnlineManagerInterface* onlineManager,
                                                     int bankingMode, KvWizardProtocol* delegate) {
  const Factory& factory = installedWizardFactory();
  return factory ? factory(onlineManager, bankingMode, delegate) : nullptr;
}
