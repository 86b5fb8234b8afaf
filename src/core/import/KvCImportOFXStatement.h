#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

class KvOFXStatementTransaction;

// The statement of one account of an imported OFX file: its currency and its transactions,
// which the file import hands on to the online manager unread.
class KvCImportOFXStatement {
 public:
  using Transactions = QList<std::shared_ptr<KvOFXStatementTransaction>>;

  virtual ~KvCImportOFXStatement() = default;
  // The ISO currency code (CURDEF).
  virtual const QString& defaultCurrency() const = 0;
  // None when the statement holds no transaction list.
  virtual const std::optional<Transactions>& statementTransactions() const = 0;
  // The transactions a file import makes entries of: those with their ID, amount and posting
  // date.
  virtual const std::optional<Transactions>& transactionsToImport() const {
    return statementTransactions();
  }
  // True when the file ends inside the statement: it may lack transactions after the cut, so
  // none of it is imported.
  virtual bool isCutShort() const { return false; }
  // Transactions of the file that are not imported: the file ends inside them (cut short; they
  // are in no list), or they lack their ID, amount or posting date.
  virtual qsizetype unfinishedTransactionCount() const { return 0; }
  virtual qsizetype incompleteTransactionCount() const { return 0; }
  // Which they are: their numbers among the statement's transactions in the file, from 1.
  virtual QList<qsizetype> unfinishedTransactionNumbers() const { return {}; }
  virtual QList<qsizetype> incompleteTransactionNumbers() const { return {}; }
  // The statement's transactions wherever they stand in the file, and how many of them stand
  // elsewhere than in its one transaction list (in a second list, beside the list, inside another
  // element): when any does, the statement is not read as whole and none of it is imported.
  virtual qsizetype allTransactionCount() const {
    return statementTransactions() ? statementTransactions()->size() : 0;
  }
  virtual qsizetype misplacedTransactionCount() const { return 0; }
};
