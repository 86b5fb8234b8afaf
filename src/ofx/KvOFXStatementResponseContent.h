#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvOFXStatementTransaction;

// What bank and credit-card statement responses share: the currency, the transaction list with
// its period and the ledger and available balances, read from one STMTRS or CCSTMTRS
// dictionary. Values of the wrong kind are ignored; an unreadable date or amount stays empty.
class KvOFXStatementResponseContent {
 public:
  using Transactions = QList<std::shared_ptr<KvOFXStatementTransaction>>;

  // Reads CURDEF, BANKTRANLIST (DTSTART, DTEND, STMTTRN as one or many), LEDGERBAL and AVAILBAL.
  void read(const QVariantMap& dict);
  // "<title>: [\nLedgerBalance: …\nAvailableBalance: …\nTransactions: <n>\n]".
  QString description(const QString& title) const;

  QString defaultCurrency;
  QDateTime transactionStartDateTime;
  QDateTime transactionEndDateTime;
  // None until a dictionary was read; then the transactions in document order.
  std::optional<Transactions> statementTransactions;
  std::optional<kvp::Decimal> ledgerBalanceAmount;
  QDateTime ledgerBalanceDateTime;
  std::optional<kvp::Decimal> availableBalanceAmount;
  QDateTime availableBalanceDateTime;
};
