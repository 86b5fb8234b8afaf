/*
 * Holds one process-wide rule in a slot guarded by a mutex; reading an empty slot fills it with
 * the built-in rule.
 */
#include "KvHBCISepaUmlautRule.h"

#include "KavaroHBCIController.h"

#include <mutex>

namespace {

// Function-local statics are built on first use, so a call during static initialisation of another
// source file already finds them.
std::mutex& umlautRuleMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const KvHBCISepaUmlautRule>& umlautRuleSlot() {
  static std::shared_ptr<const KvHBCISepaUmlautRule> rule;
  return rule;
}

}  // namespace

bool KvHBCISepaUmlautRule::builtInRule(const QString& bic) {
  return KavaroHBCIController::doesBankWithBicAllowUmlautCharactersInSepaMessage(bic);
}

std::shared_ptr<const KvHBCISepaUmlautRule> KvHBCISepaUmlautRule::installed() {
  const std::lock_guard lock(umlautRuleMutex());
  if (!umlautRuleSlot()) {
    umlautRuleSlot() = std::make_shared<const KvHBCISepaUmlautRule>();
  }
  return umlautRuleSlot();
}

void KvHBCISepaUmlautRule::install(std::shared_ptr<const KvHBCISepaUmlautRule> rule) {
  const std::lock_guard lock(umlautRuleMutex());
  umlautRuleSlot() = std::move(rule);
}
