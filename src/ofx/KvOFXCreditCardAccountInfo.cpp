#include "KvOFXCreditCardAccountInfo.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXCreditCardAccount.h"

KvOFXCreditCardAccountInfo::KvOFXCreditCardAccountInfo() = default;
KvOFXCreditCardAccountInfo::~KvOFXCreditCardAccountInfo() = default;

KvOFXCreditCardAccountInfo::KvOFXCreditCardAccountInfo(const QVariantMap& parseDict) {
  if (const auto account = KvOFXAggregate::dictValue(parseDict, QStringLiteral("CCACCTFROM")))
    creditCardAccountFrom_ = std::make_shared<KvOFXCreditCardAccount>(*account);
  auto text = [&parseDict](const char* key) {
    return KvOFXAggregate::textValue(parseDict, QLatin1String(key)).value_or(QString());
  };
  supportsTransactionDownload_ = KvOFXAggregate::flagValue(text("SUPTXDL"));
  isTransferSourceAccount_ = KvOFXAggregate::flagValue(text("XFERSRC"));
  isTransferDestinationAccount_ = KvOFXAggregate::flagValue(text("XFERDEST"));
  serviceStatus_ = KvOFXAccountInfo::serviceStatusFromString(text("SVCSTATUS"));
}

QString KvOFXCreditCardAccountInfo::accountID() const {
  return creditCardAccountFrom_ ? creditCardAccountFrom_->accountID() : QString();
}
QString KvOFXCreditCardAccountInfo::acctKeyChecksum() const {
  return creditCardAccountFrom_ ? creditCardAccountFrom_->acctKeyChecksum() : QString();
}
