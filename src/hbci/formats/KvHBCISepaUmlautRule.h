#pragma once

#include <QtCore/QString>

#include <functional>

// Whether a bank accepts umlauts in the names of SEPA documents, as the FinTS facade answers
// it. Until the facade installs its own rule the built-in one applies: one bank (BIC containing
// "PBNKDEFF") refuses them, every other BIC, a missing one included, accepts them.
// Install at start-up, before documents are written; reading is then safe from any thread.
class KvHBCISepaUmlautRule {
 public:
  using Rule = std::function<bool(const QString& bic)>;

  static bool doesBankWithBicAllowUmlautCharactersInSepaMessage(const QString& bic);
  // The rule every later question uses; an empty rule restores the built-in one.
  static void installRule(Rule rule);
  static bool builtInRule(const QString& bic);

 private:
  static Rule& ruleStorage();
};
