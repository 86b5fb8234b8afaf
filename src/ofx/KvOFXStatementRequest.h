#pragma once

#include "KvOFXStatementRequestBase.h"

#include <memory>
#include <optional>

class KvOFXBankAccount;
class KvOFXJobGetBalanceAndTransactions;

// The bank statement request (STMTRQ) inside its transaction wrapper "STMTTRNRQ": the account,
// whether transactions are wanted, and the optional start and end of their period.
class KvOFXStatementRequest : public KvOFXStatementRequestBase {
 public:
  // `initWithJob:`: the job's account and dates; transactions included.
  // `transactionUID` replaces the drawn ID when given.
  explicit KvOFXStatementRequest(const KvOFXJobGetBalanceAndTransactions& job,
                                 const std::optional<QString>& transactionUID = std::nullopt);
  ~KvOFXStatementRequest() override;

  QString className() const override { return QStringLiteral("KvOFXStatementRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("STMTRQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override { return QStringLiteral("Statement Request"); }

  const std::shared_ptr<KvOFXBankAccount>& account() const { return account_; }
  void setAccount(const std::shared_ptr<KvOFXBankAccount>& v) { account_ = v; }

 private:
  QString accountText() const override;

  std::shared_ptr<KvOFXBankAccount> account_;
};
