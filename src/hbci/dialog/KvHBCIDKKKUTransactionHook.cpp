#include "KvHBCIDKKKUTransactionHook.h"

namespace {

KvHBCIDKKKUTransactionHook::Function& installedDkkkuFunction() {
  static KvHBCIDKKKUTransactionHook::Function function;
  return function;
}

}  // namespace

void KvHBCIDKKKUTransactionHook::install(Function function) {
  installedDkkkuFunction() = std::move(function);
}

std::any KvHBCIDKKKUTransactionHook::createDkkkuTransactionFromDict(const QVariantMap& entry) {
  const Function& function = installedDkkkuFunction();
  return function ? function(entry) : std::any();
}
