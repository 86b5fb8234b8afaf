#pragma once

#include "KvCImportOFXStatement.h"
#include "KvOFXResponse.h"
#include "KvOFXStatementResponseContent.h"

class KvOFXCreditCardAccount;

// A credit-card statement (CCSTMTRS): account, currency, transactions of a period and the ledger
// and available balances. Status, transaction ID and wrapper name are set by the interpreter
// afterwards. Read-only after reading.
class KvOFXCCStatementResponse : public KvOFXResponse, public KvCImportOFXStatement {
 public:
  using Transactions = KvOFXStatementResponseContent::Transactions;

  // An empty response without a transaction list.
  KvOFXCCStatementResponse();
  // `initWithParseDict:`: reads the dictionary (the base's own parse step is not run).
  explicit KvOFXCCStatementResponse(const QVariantMap& parseDict);
  ~KvOFXCCStatementResponse() override;

  QString className() const override { return QStringLiteral("KvOFXCCStatementResponse"); }
  // "KvOFXCCStatementResponse: [\nLedgerBalance: …\nAvailableBalance: …\nTransactions: <n>\n]".
  QString description() const override;

  const QString& defaultCurrency() const override { return content_.defaultCurrency; }
  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccountFrom() const { return account_; }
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
  std::shared_ptr<KvOFXCreditCardAccount> account_;
};
