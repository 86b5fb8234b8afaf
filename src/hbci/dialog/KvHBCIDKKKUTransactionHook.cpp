/*
 * Keeps one process-wide hook in a mutex-guarded slot, filled with the default on first demand.
 */
#include "KvHBCIDKKKUTransactionHook.h"

#include <mutex>

namespace {

std::mutex& dkkkuHookMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the slot itself, so callers must hold `dkkkuHookMutex` while they use it.
std::shared_ptr<const KvHBCIDKKKUTransactionHook>& dkkkuHookSlot() {
  static std::shared_ptr<const KvHBCIDKKKUTransactionHook> hook;
  return hook;
}

}  // namespace

std::any KvHBCIDKKKUTransactionHook::transactionFromEntry(const QVariantMap& /*entry*/) const {
  return {};
}

std::shared_ptr<const KvHBCIDKKKUTransactionHook> KvHBCIDKKKUTransactionHook::installed() {
  const std::lock_guard lock(dkkkuHookMutex());
  // Also true after `install(nullptr)`, which is how the default returns.
  if (!dkkkuHookSlot()) {
    dkkkuHookSlot() = std::make_shared<const KvHBCIDKKKUTransactionHook>();
  }
  return dkkkuHookSlot();
}

void KvHBCIDKKKUTransactionHook::install(std::shared_ptr<const KvHBCIDKKKUTransactionHook> hook) {
  const std::lock_guard lock(dkkkuHookMutex());
  dkkkuHookSlot() = std::move(hook);
}
