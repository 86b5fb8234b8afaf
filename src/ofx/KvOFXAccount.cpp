/*
 * Gives a flat view of one account whose data sits in nested parts for banking, credit card,
 * payments and investment. The accessors read through the shared account info at each call, so
 * later changes to it show up here. A missing info or part yields a neutral value: null, an empty
 * text, false or 0.
 */
#include "KvOFXAccount.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXBankAccountInfo.h"
#include "KvOFXCreditCardAccountInfo.h"
#include "KvOFXInvestmentAccountInfo.h"
#include "KvOFXPaymentsAccountInfo.h"

// Accepts null, which is why the accessors test the pointer even though make never builds an
// account without info.
KvOFXAccount::KvOFXAccount(const std::shared_ptr<KvOFXAccountInfo>& accountInfo)
    : accountInfo_(accountInfo) {}
KvOFXAccount::~KvOFXAccount() = default;

// Null info gives a null account, so callers must test the result.
std::shared_ptr<KvOFXAccount> KvOFXAccount::make(
    const std::shared_ptr<KvOFXAccountInfo>& accountInfo) {
  return accountInfo ? std::make_shared<KvOFXAccount>(accountInfo) : nullptr;
}

QString KvOFXAccount::country() const {
  // The default is applied on reading; the stored field stays empty.
  return country_.isEmpty() ? QStringLiteral("USA") : country_;
}

quint64 KvOFXAccount::serviceStatus() const {
  return accountInfo_ ? accountInfo_->serviceStatus() : 0;
}
QString KvOFXAccount::accountDescription() const {
  return accountInfo_ ? accountInfo_->accountDescription() : QString();
}
QString KvOFXAccount::accountPhone() const {
  return accountInfo_ ? accountInfo_->accountPhone() : QString();
}

namespace {
// The pointer is borrowed and stays valid only while the info keeps its bank part. Use it within
// the calling method and do not store it.
const KvOFXBankAccountInfo* bankPart(const std::shared_ptr<KvOFXAccountInfo>& info) {
  return info ? info->bankAccountInfo().get() : nullptr;
}
}  // namespace

std::shared_ptr<KvOFXBankAccount> KvOFXAccount::bankAccount() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->bankAcctFrom() : nullptr;
}
quint64 KvOFXAccount::bankingServiceStatus() const {
  const auto* bank = bankPart(accountInfo_);
  // The 0 for a missing bank part cannot be told from a part whose own status is 0.
  return bank ? bank->serviceStatus() : 0;
}
bool KvOFXAccount::supportsTransactionDownload() const {
  // An account without a bank part supports no download; the test also guards the call after it.
  const auto* bank = bankPart(accountInfo_);
  return bank && bank->supportsTransactionDownload();
}
bool KvOFXAccount::isTransferSourceAccount() const {
  const auto* bank = bankPart(accountInfo_);
  return bank && bank->isTransferSourceAccount();
}
bool KvOFXAccount::isTransferDestinationAccount() const {
  const auto* bank = bankPart(accountInfo_);
  return bank && bank->isTransferDestinationAccount();
}
QString KvOFXAccount::bankingBankID() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->bankID() : QString();
}
QString KvOFXAccount::bankingBranchID() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->branchID() : QString();
}
QString KvOFXAccount::bankingAccountID() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->accountID() : QString();
}
QString KvOFXAccount::bankingAcctKeyChecksum() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->acctKeyChecksum() : QString();
}
quint64 KvOFXAccount::bankingAccountType() const {
  const auto* bank = bankPart(accountInfo_);
  return bank ? bank->accountType() : 0;
}
// Both the info and its card part may be missing, so both are tested before the status is read.
// The payments and investment versions follow the same pattern.
quint64 KvOFXAccount::creditCardServiceStatus() const {
  return accountInfo_ && accountInfo_->creditCardAccountInfo()
             ? accountInfo_->creditCardAccountInfo()->serviceStatus()
             : 0;
}
quint64 KvOFXAccount::paymentsServiceStatus() const {
  return accountInfo_ && accountInfo_->paymentsAccountInfo()
             ? accountInfo_->paymentsAccountInfo()->serviceStatus()
             : 0;
}
quint64 KvOFXAccount::investmentServiceStatus() const {
  return accountInfo_ && accountInfo_->investmentAccountInfo()
             ? accountInfo_->investmentAccountInfo()->serviceStatus()
             : 0;
}

QString KvOFXAccount::description() const {
  QString text = QStringLiteral("KvOFXAccount:\n");
  const QString desc = accountDescription();
  // The line is left out when there is no description, leaving just the heading. With the
  // description Savings, the text has a second line reading description = Savings.
  if (!desc.isEmpty()) text += QStringLiteral("description = ") + desc + QLatin1Char('\n');
  return text;
}
