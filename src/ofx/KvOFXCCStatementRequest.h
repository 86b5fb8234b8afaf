#pragma once

#include "KvOFXStatementRequestBase.h"

#include <memory>

class KvOFXCreditCardAccount;
class KvOFXJobGetBalanceAndTransactions;

// The credit-card statement request (CCSTMTRQ; the system sends none) inside its transaction
// wrapper "CCSTMTTRNRQ": the account, whether transactions are wanted, and the optional start and
// end of their period.
class KvOFXCCStatementRequest : public KvOFXStatementRequestBase {
 public:
  // `initWithJob:`: the job's account and dates; transactions included.
  explicit KvOFXCCStatementRequest(const KvOFXJobGetBalanceAndTransactions& job);
  ~KvOFXCCStatementRequest() override;

  QString className() const override { return QStringLiteral("KvOFXCCStatementRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("CCSTMTRQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override {
    return QStringLiteral("Credit Card Statement Request");
  }

  const std::shared_ptr<KvOFXCreditCardAccount>& account() const { return account_; }
  void setAccount(const std::shared_ptr<KvOFXCreditCardAccount>& v) { account_ = v; }

 private:
  QString accountText() const override;

  std::shared_ptr<KvOFXCreditCardAccount> account_;
};
