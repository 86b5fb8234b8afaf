#pragma once

#include "KvCImportOFXStatement.h"
#include "KvOFXResponse.h"
#include "KvOFXStatementResponseContent.h"

// What the bank and the credit-card statement responses show alike: currency, transactions of
// a period and the ledger and available balances; each adds its own account. Status,
// transaction ID and wrapper name are set by the interpreter afterwards. Read-only after
// reading.
class KvOFXStatementResponseBase : public KvOFXResponse, public KvCImportOFXStatement {
 public:
  using Transactions = KvOFXStatementResponseContent::Transactions;

  ~KvOFXStatementResponseBase() override;

  // "<class name>: [\nLedgerBalance: …\nAvailableBalance: …\nTransactions: <n>\n]".
  QString description() const override;

  const QString& defaultCurrency() const override { return content_.defaultCurrency; }
  const QDateTime& transactionStartDateTime() const { return content_.transactionStartDateTime; }
  const QDateTime& transactionEndDateTime() const { return content_.transactionEndDateTime; }
  const std::optional<Transactions>& statementTransactions() const override {
    return content_.statementTransactions;
  }
  const std::optional<Transactions>& transactionsToImport() const override {
    return content_.importableTransactions;
  }
  bool isCutShort() const override { return content_.cutShort; }
  qsizetype unfinishedTransactionCount() const override {
    return content_.unfinishedTransactionCount;
  }
  qsizetype incompleteTransactionCount() const override {
    return content_.incompleteTransactionCount;
  }
  QList<qsizetype> unfinishedTransactionNumbers() const override {
    return content_.unfinishedTransactionNumbers;
  }
  QList<qsizetype> incompleteTransactionNumbers() const override {
    return content_.incompleteTransactionNumbers;
  }
  qsizetype allTransactionCount() const override { return content_.allTransactionCount; }
  qsizetype misplacedTransactionCount() const override {
    return content_.misplacedTransactionCount;
  }
  const std::optional<kvp::Decimal>& ledgerBalanceAmount() const {
    return content_.ledgerBalanceAmount;
  }
  const QDateTime& ledgerBalanceDateTime() const { return content_.ledgerBalanceDateTime; }
  const std::optional<kvp::Decimal>& availableBalanceAmount() const {
    return content_.availableBalanceAmount;
  }
  const QDateTime& availableBalanceDateTime() const { return content_.availableBalanceDateTime; }

 protected:
  // An empty response without a transaction list.
  KvOFXStatementResponseBase();
  // Reads the statement's dictionary (the base's own parse step is not run).
  explicit KvOFXStatementResponseBase(const QVariantMap& parseDict);

 private:
  KvOFXStatementResponseContent content_;
};
