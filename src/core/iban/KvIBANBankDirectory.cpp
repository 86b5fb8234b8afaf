#include "KvIBANBankDirectory.h"

#include <atomic>

namespace {

// Read on every creation step, written once at start-up (and by tests): an atomic pointer keeps
// readers from taking a lock.
std::atomic<std::shared_ptr<const KvIBANBankDirectory>>& directoryStorage() {
  static std::atomic<std::shared_ptr<const KvIBANBankDirectory>> directory;
  return directory;
}

}  // namespace

std::shared_ptr<const KvIBANBankDirectory> KvIBANBankDirectory::installed() {
  return directoryStorage().load(std::memory_order_acquire);
}

void KvIBANBankDirectory::install(std::shared_ptr<const KvIBANBankDirectory> directory) {
  directoryStorage().store(std::move(directory), std::memory_order_release);
}
