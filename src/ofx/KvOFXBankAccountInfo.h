#pragma once

#include "KvOFXAccountInfoFlags.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvOFXBankAccount;

// The BANKACCTINFO of an account-list entry: the bank account, download and transfer flags and
// the banking service status.
class KvOFXBankAccountInfo : public KvOFXAccountInfoFlags {
 public:
  KvOFXBankAccountInfo();
  // `initWithParserDict:`.
  explicit KvOFXBankAccountInfo(const QVariantMap& parseDict);
  ~KvOFXBankAccountInfo();

  const std::shared_ptr<KvOFXBankAccount>& bankAcctFrom() const { return bankAcctFrom_; }
  // From the bank account: empty text or 0 without one.
  QString bankID() const;
  QString branchID() const;
  QString accountID() const;
  quint64 accountType() const;
  QString acctKeyChecksum() const;

 private:
  std::shared_ptr<KvOFXBankAccount> bankAcctFrom_;
};
