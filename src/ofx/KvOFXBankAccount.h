#pragma once

#include "KvCImportOFXAccount.h"
#include "KvOFXAggregate.h"

namespace kvp {
class KeyedUnarchiver;
}

// A bank account aggregate (BANKACCTFROM, BANKACCTTO): bank, branch and account IDs, the
// account type and the account key. The only account written back into requests. Keeps no
// parse dictionary. Archivable; equality ignores values missing on either side.
class KvOFXBankAccount : public KvOFXAggregate, public KvCImportOFXAccount {
 public:
  // ACCTTYPE codes.
  enum AccountType : quint64 {
    Other = 0,
    Checking = 1,
    Savings = 2,
    MoneyMarket = 3,
    CreditLine = 4
  };

  KvOFXBankAccount() = default;
  // `initWithBankID:accountID:type:`; branch ID and account key stay empty.
  KvOFXBankAccount(const QString& bankID, const QString& accountID, quint64 type);
  // `initWithParserDict:`: BANKID, BRANCHID, ACCTID, ACCTKEY and ACCTTYPE when they are texts.
  explicit KvOFXBankAccount(const QVariantMap& parseDict);

  // Exact, case-sensitive: "CHECKING" 1, "SAVINGS" 2, "MONEYMARKET" 3, "CREDITLINE" 4, else 0.
  static quint64 accountTypeFromString(const QString& text);
  // The ACCTTYPE text; empty for 0 and codes above 4.
  static QString accountTypeStringFromAccountType(quint64 type);

  QString className() const override { return QStringLiteral("KvOFXBankAccount"); }
  // The BANKACCTFROM text in the account's OFX version (what the statement request inserts).
  QString description() const override;
  QString ofxString() const override { return description(); }

  // No when `other` is none or the type codes differ; then account key, account ID, bank ID and
  // branch ID must agree where both sides have them.
  bool isEqualToOFXBankAccount(const KvOFXBankAccount* other) const;

  const QString& bankID() const override { return bankID_; }
  void setBankID(const QString& v) { bankID_ = v; }
  const QString& branchID() const { return branchID_; }
  void setBranchID(const QString& v) { branchID_ = v; }
  const QString& accountID() const override { return accountID_; }
  void setAccountID(const QString& v) { accountID_ = v; }
  quint64 accountType() const { return accountType_; }
  void setAccountType(quint64 v) { accountType_ = v; }
  const QString& acctKeyChecksum() const { return acctKeyChecksum_; }
  void setAcctKeyChecksum(const QString& v) { acctKeyChecksum_ = v; }

  // Texts under "bID", "branchID", "aID", "aKC" when set; the type always under "aT".
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make bank accounts of archives it reads.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  QString bankID_;
  QString branchID_;
  QString accountID_;
  quint64 accountType_ = Other;
  QString acctKeyChecksum_;
};
