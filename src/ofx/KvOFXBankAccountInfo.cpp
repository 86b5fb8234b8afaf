/*
 * Reads the flags through the base class and the nested bank account into an object of its own.
 * The accessors forward to that object and stand in with empty text or 0 when the entry had none.
 */
#include "KvOFXBankAccountInfo.h"

#include "KvOFXBankAccount.h"

KvOFXBankAccountInfo::KvOFXBankAccountInfo() = default;
KvOFXBankAccountInfo::~KvOFXBankAccountInfo() = default;

KvOFXBankAccountInfo::KvOFXBankAccountInfo(const QVariantMap& parseDict)
    : KvOFXAccountInfoFlags(parseDict) {
  // Without a dictionary under this key the pointer stays null, which is why each accessor below
  // tests it first.
  if (const auto account = KvOFXAggregate::dictValue(parseDict, QStringLiteral("BANKACCTFROM")))
    bankAcctFrom_ = std::make_shared<KvOFXBankAccount>(*account);
}

QString KvOFXBankAccountInfo::bankID() const {
  return bankAcctFrom_ ? bankAcctFrom_->bankID() : QString();
}
QString KvOFXBankAccountInfo::branchID() const {
  return bankAcctFrom_ ? bankAcctFrom_->branchID() : QString();
}
QString KvOFXBankAccountInfo::accountID() const {
  return bankAcctFrom_ ? bankAcctFrom_->accountID() : QString();
}
quint64 KvOFXBankAccountInfo::accountType() const {
  return bankAcctFrom_ ? bankAcctFrom_->accountType() : 0;
}
QString KvOFXBankAccountInfo::acctKeyChecksum() const {
  return bankAcctFrom_ ? bankAcctFrom_->acctKeyChecksum() : QString();
}
