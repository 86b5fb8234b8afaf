#pragma once

#include <QtCore/QString>

#include <optional>

// An account the OFX server lists for the user (ACCTINFO): what the account cards show of it.
// The OFX interpreter fills it from the account list response.
class KvOFXAccount {
 public:
  KvOFXAccount() = default;
  KvOFXAccount(std::optional<QString> accountDescription, std::optional<QString> bankingAccountID);

  const std::optional<QString>& accountDescription() const { return accountDescription_; }
  void setAccountDescription(const std::optional<QString>& text) { accountDescription_ = text; }
  const std::optional<QString>& bankingAccountID() const { return bankingAccountID_; }
  void setBankingAccountID(const std::optional<QString>& id) { bankingAccountID_ = id; }

 private:
  std::optional<QString> accountDescription_;
  std::optional<QString> bankingAccountID_;
};
