#include "KvOFXBankAccountInfo.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXBankAccount.h"

KvOFXBankAccountInfo::KvOFXBankAccountInfo() = default;
KvOFXBankAccountInfo::~KvOFXBankAccountInfo() = default;

KvOFXBankAccountInfo::KvOFXBankAccountInfo(const QVariantMap& parseDict) {
  if (const auto account = KvOFXAggregate::dictValue(parseDict, QStringLiteral("BANKACCTFROM")))
    bankAcctFrom_ = std::make_shared<KvOFXBankAccount>(*account);
  auto text = [&parseDict](const char* key) {
    return KvOFXAggregate::textValue(parseDict, QLatin1String(key)).value_or(QString());
  };
  supportsTransactionDownload_ = KvOFXAggregate::flagValue(text("SUPTXDL"));
  isTransferSourceAccount_ = KvOFXAggregate::flagValue(text("XFERSRC"));
  isTransferDestinationAccount_ = KvOFXAggregate::flagValue(text("XFERDEST"));
  serviceStatus_ = KvOFXAccountInfo::serviceStatusFromString(text("SVCSTATUS"));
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
