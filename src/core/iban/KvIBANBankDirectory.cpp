#include "KvIBANBankDirectory.h"

#include <atomic>

namespace {

// Read on every creation step, written once at start-up (and by tests): an atomic pointer keeps
// readers from taking a lock.
std::atomic<std::shared_ptr<const KvIBANBankDirectory>>& directoryStorage() {
  static std::atomic<std::shared_ptr<const KvIBANBankDirectory>> directory;
  return directory;
}

const std::shared_ptr<const KvIBANBankDirectory>& leastDefaultDirectory() {
  static const auto directory = std::make_shared<const KvIBANBankDirectory>();
  return directory;
}

}  // namespace

std::shared_ptr<const KvIBANBankDirectory> KvIBANBankDirectory::installed() {
  auto directory = directoryStorage().load(std::memory_order_acquire);
  return directory ? directory : leastDefaultDirectory();
}

void KvIBANBankDirectory::install(std::shared_ptr<const KvIBANBankDirectory> directory) {
  directoryStorage().store(std::move(directory), std::memory_order_release);
}
