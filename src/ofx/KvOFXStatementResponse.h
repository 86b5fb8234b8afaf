#pragma once

#include "KvCImportOFXStatement.h"
#include "KvOFXResponse.h"
#include "KvOFXStatementResponseContent.h"

class KvOFXBankAccount;

// A bank statement (STMTRS): account, currency, transactions of a period and the ledger and
// available balances. Status, transaction ID and wrapper name are set by the interpreter
// afterwards. Read-only after reading.
class KvOFXStatementResponse : public KvOFXResponse, public KvCImportOFXStatement {
 public:
  using Transactions = KvOFXStatementResponseContent::Transactions;

  // An empty response without a transaction list.
  KvOFXStatementResponse();
  // `initWithParseDict:`: reads the dictionary (the base's own parse step is not run).
  explicit KvOFXStatementResponse(const QVariantMap& parseDict);
  ~KvOFXStatementResponse() override;

  QString className() const override { return QStringLiteral("KvOFXStatementResponse"); }
  // "KvOFXStatementResponse: [\nLedgerBalance: …\nAvailableBalance: …\nTransactions: <n>\n]".
  QString description() const override;

  const QString& defaultCurrency() const override { return content_.defaultCurrency; }
  const std::shared_ptr<KvOFXBankAccount>& bankAccountFrom() const { return account_; }
  const QDateTime& transactionStartDateTime() const { return content_.transactionStartDateTime; }
  const QDateTime& transactionEndDateTime() const { return content_.transactionEndDateTime; }
  const std::optional<Transactions>& statementTransactions() const override {
    return content_.statementTransactions;
  }
  const std::optional<kvp::Decimal>& ledgerBalanceAmount() const {
    return content_.ledgerBalanceAmount;
  }
  const QDateTime& ledgerBalanceDateTime() const { return content_.ledgerBalanceDateTime; }
  const std::optional<kvp::Decimal>& availableBalanceAmount() const {
    return content_.availableBalanceAmount;
  }
  const QDateTime& availableBalanceDateTime() const { return content_.availableBalanceDateTime; }

 private:
  KvOFXStatementResponseContent content_;
  std::shared_ptr<KvOFXBankAccount> account_;
};
