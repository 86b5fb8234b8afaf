/*
 * Answers questions about a bank code by looking up its main bank record anew each time, so
 * nothing is cached here and a change in the directory shows at the next call.
 */
#include "KvAppIBANBankDirectory.h"

#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"

#include <utility>

// Must not be null, since each lookup dereferences it; the shared pointer keeps the directory
// alive as long as this view.
KvAppIBANBankDirectory::KvAppIBANBankDirectory(std::shared_ptr<KvBankInfoManager> directory)
    : directory_(std::move(directory)) {}

std::optional<int> KvAppIBANBankDirectory::ibanRuleForBankIDCountry(const QString& bankID,
                                                                    int country) const {
  const auto bank = directory_->mainBankForBankIDCountry(bankID, country);
  // Presence is tested, not the value: a stored rule of 0 is returned as 0, while an unknown bank
  // and a bank without a rule both give no value.
  if (!bank || !bank->iban_rule()) return std::nullopt;
  return int(*bank->iban_rule());
}

std::optional<int> KvAppIBANBankDirectory::pruefzifferMethodeForBankIDCountry(const QString& bankID,
                                                                              int country) const {
  const auto bank = directory_->mainBankForBankIDCountry(bankID, country);
  if (!bank || !bank->pruefziffermethode()) return std::nullopt;
  return int(*bank->pruefziffermethode());
}

bool KvAppIBANBankDirectory::isBankMarkedForDeletionForBankIDCountry(const QString& bankID,
                                                                     int country) const {
  const auto bank = directory_->mainBankForBankIDCountry(bankID, country);
  // An unknown bank gives false, the same as a known one that is not marked.
  return bank && bank->marked_to_delete();
}

std::optional<KvIBANBankDirectory::MainBank> KvAppIBANBankDirectory::mainBankForBankIDCountry(
    const QString& bankID, int country) const {
  const auto bank = directory_->mainBankForBankIDCountry(bankID, country);
  if (!bank) return std::nullopt;
  // A missing change mark is reported as 0, so the caller cannot tell it from a stored 0.
  return MainBank{int(bank->change_mark().value_or(0)), bank->follow_up_bank_id()};
}
