#include "KvHBCISepaUmlautRule.h"

bool KvHBCISepaUmlautRule::builtInRule(const QString& bic) {
  return !bic.contains(QLatin1String("PBNKDEFF"));
}

KvHBCISepaUmlautRule::Rule& KvHBCISepaUmlautRule::ruleStorage() {
  static Rule rule;
  return rule;
}

bool KvHBCISepaUmlautRule::doesBankWithBicAllowUmlautCharactersInSepaMessage(const QString& bic) {
  const Rule& rule = ruleStorage();
  return rule ? rule(bic) : builtInRule(bic);
}

void KvHBCISepaUmlautRule::installRule(Rule rule) { ruleStorage() = std::move(rule); }
