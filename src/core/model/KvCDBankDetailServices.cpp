#include "KvCDBankDetailServices.h"

#include <atomic>

namespace {

std::atomic<std::shared_ptr<const KvCDBankDetailServices>>& servicesStorage() {
  static std::atomic<std::shared_ptr<const KvCDBankDetailServices>> services;
  return services;
}

}  // namespace

std::shared_ptr<const KvCDBankDetailServices> KvCDBankDetailServices::installed() {
  return servicesStorage().load(std::memory_order_acquire);
}

void KvCDBankDetailServices::install(std::shared_ptr<const KvCDBankDetailServices> services) {
  servicesStorage().store(std::move(services), std::memory_order_release);
}
