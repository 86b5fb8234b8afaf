#include "KvCImportOFXServices.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvCImportOFXServices>>& servicesStorage() {
  static std::atomic<std::shared_ptr<const KvCImportOFXServices>> services;
  return services;
}

}  // namespace

std::shared_ptr<const KvCImportOFXServices> KvCImportOFXServices::installed() {
  return servicesStorage().load(std::memory_order_acquire);
}

void KvCImportOFXServices::install(std::shared_ptr<const KvCImportOFXServices> services) {
  servicesStorage().store(std::move(services), std::memory_order_release);
}
