#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// A bank account as the banking user parameter data describe it (read-only); a new account
// can be made from it. An empty text means the value is absent.
class KvCBankAccountDescription {
 public:
  virtual ~KvCBankAccountDescription() = default;
  virtual QString bank_id() const = 0;
  virtual QString accountID() const = 0;
  virtual QString iban() const = 0;
  virtual QString account_name() const = 0;
  virtual QString account_holder_name() const = 0;
  virtual QString account_holder_name2() const = 0;
  virtual QString currency() const = 0;
  virtual QString country_code() const = 0;
  virtual QStringList allowedJobCodes() const = 0;
};
