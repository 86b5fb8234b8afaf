/*
 * Reads the card part of an account-list entry and passes the account's ID and key through, giving
 * null strings when the entry held no account.
 */
#include "KvOFXCreditCardAccountInfo.h"

#include "KvOFXCreditCardAccount.h"

KvOFXCreditCardAccountInfo::KvOFXCreditCardAccountInfo() = default;
KvOFXCreditCardAccountInfo::~KvOFXCreditCardAccountInfo() = default;

KvOFXCreditCardAccountInfo::KvOFXCreditCardAccountInfo(const QVariantMap& parseDict)
    : KvOFXAccountInfoFlags(parseDict) {
  // Without a dictionary under CCACCTFROM the pointer stays null, which both getters below check.
  if (const auto account = KvOFXAggregate::dictValue(parseDict, QStringLiteral("CCACCTFROM")))
    creditCardAccountFrom_ = std::make_shared<KvOFXCreditCardAccount>(*account);
}

QString KvOFXCreditCardAccountInfo::accountID() const {
  return creditCardAccountFrom_ ? creditCardAccountFrom_->accountID() : QString();
}
QString KvOFXCreditCardAccountInfo::acctKeyChecksum() const {
  return creditCardAccountFrom_ ? creditCardAccountFrom_->acctKeyChecksum() : QString();
}
