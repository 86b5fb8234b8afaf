#pragma once

#include "KvOFXRequest.h"

#include <QtCore/QDateTime>

class KvOFXJobGetBalanceAndTransactions;

// What the bank and the credit-card statement requests share: whether transactions are wanted,
// the optional start and end of their period, and the request text around the account aggregate
// that each of them writes itself.
class KvOFXStatementRequestBase : public KvOFXRequest {
 public:
  ~KvOFXStatementRequestBase() override;

  // The wrapper with TRNUID, the request (requestIdentifier()) with the account and INCTRAN
  // (DTSTART and DTEND only when set); elements closed from version 200 on.
  QString ofxString() const override;

  bool includeTransactions() const { return includeTransactions_; }
  void setIncludeTransactions(bool v) { includeTransactions_ = v; }
  const QDateTime& transactionStartDate() const { return transactionStartDate_; }
  void setTransactionStartDate(const QDateTime& v) { transactionStartDate_ = v; }
  const QDateTime& transactionEndDate() const { return transactionEndDate_; }
  void setTransactionEndDate(const QDateTime& v) { transactionEndDate_ = v; }

 protected:
  // `request` names the wrapper and holds the transaction ID; the job's dates, transactions
  // included.
  KvOFXStatementRequestBase(const KvOFXRequest& request,
                            const KvOFXJobGetBalanceAndTransactions& job);

  // The account aggregate; empty without an account.
  virtual QString accountText() const = 0;

 private:
  bool includeTransactions_ = true;
  QDateTime transactionStartDate_;
  QDateTime transactionEndDate_;
};
