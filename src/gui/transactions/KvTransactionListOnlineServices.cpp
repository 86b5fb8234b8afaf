#include "KvTransactionListOnlineServices.h"

namespace {

std::unique_ptr<KvTransactionListOnlineServices>& listOnlineServicesSlot() {
  static std::unique_ptr<KvTransactionListOnlineServices> services =
      std::make_unique<KvTransactionListOnlineServices>();
  return services;
}

}  // namespace

KvTransactionListOnlineServices& KvTransactionListOnlineServices::shared() {
  return *listOnlineServicesSlot();
}

void KvTransactionListOnlineServices::install(
    std::unique_ptr<KvTransactionListOnlineServices> services) {
  listOnlineServicesSlot() =
      services ? std::move(services) : std::make_unique<KvTransactionListOnlineServices>();
}
