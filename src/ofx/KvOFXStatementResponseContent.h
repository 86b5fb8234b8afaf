#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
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
  // A transaction left open at the end of the data is in no list but counted below; one lacking
  // a readable FITID, TRNAMT or DTPOSTED is a statement transaction but not importable. A
  // statement the data ends inside is cut short: none of its transactions is importable (those
  // after the cut are missing, and a transaction left open may hold the ones after it). A
  // statement with a STMTTRN anywhere but directly in its one BANKTRANLIST (in a second list,
  // beside the list, inside another aggregate) is not read as whole: the transactions of its
  // first list are its statement transactions, none is importable, and the others are counted.
  void read(const QVariantMap& dict);
  // The STMTTRN aggregates within `value` at any depth (one inside another counts too), leaving
  // out what stands under a key of `skipped`.
  static qsizetype transactionsWithin(const QVariant& value, const QStringList& skipped = {});
  // "<title>: [\nLedgerBalance: …\nAvailableBalance: …\nTransactions: <n>\n]".
  QString description(const QString& title) const;

  QString defaultCurrency;
  QDateTime transactionStartDateTime;
  QDateTime transactionEndDateTime;
  // None until a dictionary was read; then the transactions in document order.
  std::optional<Transactions> statementTransactions;
  // The statement transactions with FITID, amount and posting date, in document order.
  std::optional<Transactions> importableTransactions;
  // Transactions left out: the data ended inside them; they lacked a required element.
  qsizetype unfinishedTransactionCount = 0;
  qsizetype incompleteTransactionCount = 0;
  // Their numbers among the statement's STMTTRN aggregates in document order, from 1.
  QList<qsizetype> unfinishedTransactionNumbers;
  QList<qsizetype> incompleteTransactionNumbers;
  bool cutShort = false;
  // Every STMTTRN aggregate within the statement, wherever it stands, and those of them that do
  // not stand directly in its one transaction list.
  qsizetype allTransactionCount = 0;
  qsizetype misplacedTransactionCount = 0;
  std::optional<kvp::Decimal> ledgerBalanceAmount;
  QDateTime ledgerBalanceDateTime;
  std::optional<kvp::Decimal> availableBalanceAmount;
  QDateTime availableBalanceDateTime;
};
