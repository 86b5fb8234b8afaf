#pragma once

#include <QtCore/QString>

#include <memory>

// Whether a bank accepts umlauts in the names of SEPA documents, as the FinTS facade answers
// it. Until the facade installs its own rule the built-in one applies: the controller's rule
// (KavaroHBCIController), the one copy of it.
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old rule keeps it alive).
class KvHBCISepaUmlautRule {
 public:
  KvHBCISepaUmlautRule() = default;
  virtual ~KvHBCISepaUmlautRule() = default;
  KvHBCISepaUmlautRule(const KvHBCISepaUmlautRule&) = delete;
  KvHBCISepaUmlautRule& operator=(const KvHBCISepaUmlautRule&) = delete;

  // The answer for one BIC; the built-in rule here.
  virtual bool allowsUmlauts(const QString& bic) const { return builtInRule(bic); }

  // The installed rule's answer.
  static bool doesBankWithBicAllowUmlautCharactersInSepaMessage(const QString& bic) {
    return installed()->allowsUmlauts(bic);
  }
  static bool builtInRule(const QString& bic);

  // The installed rule, or the built-in one.
  static std::shared_ptr<const KvHBCISepaUmlautRule> installed();
  // Replaces the installed rule; null brings back the built-in one.
  static void install(std::shared_ptr<const KvHBCISepaUmlautRule> rule);
};
