#pragma once

#include "KvOFXRequest.h"

#include <QtCore/QDateTime>

#include <memory>

class KvOFXCreditCardAccount;
class KvOFXJobGetBalanceAndTransactions;

// The credit-card statement request (CCSTMTRQ; the system sends none) inside its transaction
// wrapper "CCSTMTTRNRQ": the account, whether transactions are wanted, and the optional start and
// end of their period.
class KvOFXCCStatementRequest : public KvOFXRequest {
 public:
  // `initWithJob:`: the job's account and dates; transactions included.
  explicit KvOFXCCStatementRequest(const KvOFXJobGetBalanceAndTransactions& job);
  ~KvOFXCCStatementRequest() override;

  QString className() const override { return QStringLiteral("KvOFXCCStatementRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("CCSTMTRQ"); }
  QString humanReadableName() const override {
    return QStringLiteral("Credit Card Statement Request");
  }
  // The wrapper with TRNUID, the request with the account and INCTRAN (DTSTART and DTEND only
  // when set); elements closed from version 200 on.
  QString ofxString() const override;

  const std::shared_ptr<KvOFXCreditCardAccount>& account() const { return account_; }
  void setAccount(const std::shared_ptr<KvOFXCreditCardAccount>& v) { account_ = v; }
  bool includeTransactions() const { return includeTransactions_; }
  void setIncludeTransactions(bool v) { includeTransactions_ = v; }
  const QDateTime& transactionStartDate() const { return transactionStartDate_; }
  void setTransactionStartDate(const QDateTime& v) { transactionStartDate_ = v; }
  const QDateTime& transactionEndDate() const { return transactionEndDate_; }
  void setTransactionEndDate(const QDateTime& v) { transactionEndDate_ = v; }

 private:
  QString accountText() const;

  std::shared_ptr<KvOFXCreditCardAccount> account_;
  bool includeTransactions_ = true;
  QDateTime transactionStartDate_;
  QDateTime transactionEndDate_;
};
