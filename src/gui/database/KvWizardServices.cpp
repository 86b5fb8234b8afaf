/*
 * Keeps the one set of wizard services in use for the whole process and falls back to a shared
 * default instance while none is installed.
 */
#include "KvWizardServices.h"

namespace {

std::shared_ptr<const KvWizardServices>& installedWizardServices() {
  static std::shared_ptr<const KvWizardServices> services;
  return services;
}

}  // namespace

std::shared_ptr<const KvWizardServices> KvWizardServices::installed() {
  static const auto leastDefault = std::make_shared<const KvWizardServices>();
  const auto& services = installedWizardServices();
  return services ? services : leastDefault;
}

void KvWizardServices::install(std::shared_ptr<const KvWizardServices> services) {
  installedWizardServices() = std::move(services);
}
