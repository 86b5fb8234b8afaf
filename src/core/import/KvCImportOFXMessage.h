#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class KvCImportOFXAccount;
class KvCImportOFXStatement;

// The parsed content of an imported OFX file: its header values, the accounts it holds and the
// statement of each. Used by one thread.
class KvCImportOFXMessage {
 public:
  virtual ~KvCImportOFXMessage() = default;

  // Bank accounts (of account lists, then of bank statements) followed by credit-card accounts;
  // made on the first call, the same objects afterwards.
  virtual const QList<std::shared_ptr<KvCImportOFXAccount>>& accountsFound() const = 0;
  // The first statement whose account is that very object (of `accountsFound`); an equal but
  // different object, or none, gives none.
  virtual std::shared_ptr<KvCImportOFXStatement> statementsForBankAccount(
      const KvCImportOFXAccount* account) const = 0;
  virtual std::shared_ptr<KvCImportOFXStatement> statementsForCreditCardAccount(
      const KvCImportOFXAccount* account) const = 0;

  // How many transactions (STMTTRN) of the document stand in none of the statements of
  // `accountsFound` (beside a statement, in a message set, in the sign-on, in a statement of no
  // account): 0 when each is in one. Transactions of an investment statement, which the import
  // does not offer, are not counted.
  virtual qsizetype transactionsOutsideStatements() const { return 0; }

  virtual const QString& encoding() const = 0;
  virtual const QString& headerData() const = 0;
  virtual quint64 headerVersion() const = 0;
  virtual quint64 ofxVersion() const = 0;
};
