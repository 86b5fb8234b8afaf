#pragma once

#include "KvCBankAccountDescription.h"

class KvHBCIUPDAccountObject;

// A bank account of the user parameter data, seen as the description the accounts manager
// makes new accounts from. Holds the account without owning it; lives only for the call.
class KvCUPDAccountDescription : public KvCBankAccountDescription {
 public:
  explicit KvCUPDAccountDescription(const KvHBCIUPDAccountObject& account) : account_(account) {}
  QString bank_id() const override;
  QString accountID() const override;
  QString iban() const override;
  QString account_name() const override;
  QString account_holder_name() const override;
  QString account_holder_name2() const override;
  QString currency() const override;
  QString country_code() const override;
  QStringList allowedJobCodes() const override;

 private:
  const KvHBCIUPDAccountObject& account_;
};
