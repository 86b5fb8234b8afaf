#pragma once

#include "KvOFXRequest.h"

#include <QtCore/QDateTime>

#include <memory>
#include <optional>

class KvOFXBankAccount;
class KvOFXJobGetBalanceAndTransactions;

// The bank statement request (STMTRQ) inside its transaction wrapper "STMTTRNRQ": the account,
// whether transactions are wanted, and the optional start and end of their period.
class KvOFXStatementRequest : public KvOFXRequest {
 public:
  // `initWithJob:`: the job's account and dates; transactions included.
  // `transactionUID` replaces the drawn ID when given.
  explicit KvOFXStatementRequest(const KvOFXJobGetBalanceAndTransactions& job,
                                 const std::optional<QString>& transactionUID = std::nullopt);
  ~KvOFXStatementRequest() override;

  QString className() const override { return QStringLiteral("KvOFXStatementRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("STMTRQ"); }
  QString humanReadableName() const override { return QStringLiteral("Statement Request"); }
  // The wrapper with TRNUID, the request with the account and INCTRAN (DTSTART and DTEND only
  // when set); elements closed from version 200 on.
  QString ofxString() const override;

  const std::shared_ptr<KvOFXBankAccount>& account() const { return account_; }
  void setAccount(const std::shared_ptr<KvOFXBankAccount>& v) { account_ = v; }
  bool includeTransactions() const { return includeTransactions_; }
  void setIncludeTransactions(bool v) { includeTransactions_ = v; }
  const QDateTime& transactionStartDate() const { return transactionStartDate_; }
  void setTransactionStartDate(const QDateTime& v) { transactionStartDate_ = v; }
  const QDateTime& transactionEndDate() const { return transactionEndDate_; }
  void setTransactionEndDate(const QDateTime& v) { transactionEndDate_ = v; }

 private:
  QString accountText() const;

  std::shared_ptr<KvOFXBankAccount> account_;
  bool includeTransactions_ = true;
  QDateTime transactionStartDate_;
  QDateTime transactionEndDate_;
};
