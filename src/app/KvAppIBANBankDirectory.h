#pragma once

#include "KvIBANBankDirectory.h"

#include <memory>

class KvBankInfoManager;

// The IBAN creation's view of the FinTS bank directory: rule, check-digit method, deletion mark
// and main office of a bank code. Safe from any thread (the directory is locked).
class KvAppIBANBankDirectory : public KvIBANBankDirectory {
 public:
  explicit KvAppIBANBankDirectory(std::shared_ptr<KvBankInfoManager> directory);

  std::optional<int> ibanRuleForBankIDCountry(const QString& bankID, int country) const override;
  std::optional<int> pruefzifferMethodeForBankIDCountry(const QString& bankID,
                                                        int country) const override;
  bool isBankMarkedForDeletionForBankIDCountry(const QString& bankID, int country) const override;
  std::optional<MainBank> mainBankForBankIDCountry(const QString& bankID,
                                                   int country) const override;

 private:
  std::shared_ptr<KvBankInfoManager> directory_;
};
