/*
 * Holds the process-wide bank detail services in an atomic shared pointer, falling back to a
 * default object while none is set.
 */
#include "KvCDBankDetailServices.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvCDBankDetailServices>>& servicesStorage() {
  static std::atomic<std::shared_ptr<const KvCDBankDetailServices>> services;
  return services;
}

const std::shared_ptr<const KvCDBankDetailServices>& leastDefaultServices() {
  static const auto services = std::make_shared<const KvCDBankDetailServices>();
  return services;
}

}  // namespace

std::shared_ptr<const KvCDBankDetailServices> KvCDBankDetailServices::installed() {
  // The acquire pairs with the release in `install`. The returned pointer keeps its services alive
  // even if others are installed meanwhile.
  auto services = servicesStorage().load(std::memory_order_acquire);
  return services ? services : leastDefaultServices();
}

void KvCDBankDetailServices::install(std::shared_ptr<const KvCDBankDetailServices> services) {
  servicesStorage().store(std::move(services), std::memory_order_release);
}
