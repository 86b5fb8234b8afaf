/*
 * Holds the one process-wide services object and hands out a shared fallback instance while none
 * is set.
 */
#include "KvTransactionListOnlineServices.h"

namespace {

std::shared_ptr<KvTransactionListOnlineServices>& installedListOnlineServices() {
  static std::shared_ptr<KvTransactionListOnlineServices> services;
  return services;
}

}  // namespace

std::shared_ptr<KvTransactionListOnlineServices> KvTransactionListOnlineServices::installed() {
  static const auto leastDefault = std::make_shared<KvTransactionListOnlineServices>();
  // The slot is read anew at each call, so a later install reaches the next caller.
  const auto& services = installedListOnlineServices();
  return services ? services : leastDefault;
}

void KvTransactionListOnlineServices::install(
    std::shared_ptr<KvTransactionListOnlineServices> services) {
  installedListOnlineServices() = std::move(services);
}
