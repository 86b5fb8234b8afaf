/*
 * Keeps one process-wide slot for the reconciliation services and builds controllers from whatever
 * it holds. KvReconcileGuiCtrlInterface::create asks installed(), which falls back to a lazily
 * made default while the slot is empty, and calls newReconcileGuiCtrl on the result.
 */
#include "KvReconcileGuiServices.h"

#include "KvLeastReconcileGuiCtrl.h"

namespace {

std::shared_ptr<const KvReconcileGuiServices>& installedReconcileServices() {
  static std::shared_ptr<const KvReconcileGuiServices> services;
  return services;
}

}  // namespace

std::unique_ptr<KvReconcileGuiCtrlInterface> KvReconcileGuiServices::newReconcileGuiCtrl(
    KvCReconcileManagerInterface* manager) const {
  return std::make_unique<KvLeastReconcileGuiCtrl>(manager);
}

std::shared_ptr<const KvReconcileGuiServices> KvReconcileGuiServices::installed() {
  static const auto leastDefault = std::make_shared<const KvReconcileGuiServices>();
  const auto& services = installedReconcileServices();
  return services ? services : leastDefault;
}

void KvReconcileGuiServices::install(std::shared_ptr<const KvReconcileGuiServices> services) {
  installedReconcileServices() = std::move(services);
}

std::unique_ptr<KvReconcileGuiCtrlInterface> KvReconcileGuiCtrlInterface::create(
    KvCReconcileManagerInterface* manager) {
  // The temporary shared pointer keeps the services alive until the controller is made, even if
  // install() replaces them meanwhile.
  return KvReconcileGuiServices::installed()->newReconcileGuiCtrl(manager);
}
