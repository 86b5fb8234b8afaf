#pragma once

#include <QtCore/QList>

#include <memory>
#include <optional>

class KvOFXBankAccount;
class KvOFXFIMessage;
class KvOFXResponse;
class KvOFXStatementResponse;
class KvOFXStatementTransaction;

// What one OFX job brought back: its responses in order of arrival, the institution's messages
// among them, and the first bank statement with its transactions. A result of a statement job
// knows the account asked for: only a statement of that account counts as its balance, as a
// server may answer with another account's statement. Not thread-safe.
class KvOFXResult {
 public:
  using Responses = QList<std::shared_ptr<KvOFXResponse>>;
  using Transactions = QList<std::shared_ptr<KvOFXStatementTransaction>>;

  // The empty result: no responses, messages or balance.
  KvOFXResult();
  // `initWithResultObjects:`: keeps the responses and collects the messages of those whose
  // status is not "ERROR" and carries a text.
  explicit KvOFXResult(const Responses& responses);
  ~KvOFXResult();

  const std::optional<Responses>& allResponses() const { return allResponses_; }
  const QList<std::shared_ptr<KvOFXFIMessage>>& allFIMessages() const { return allFIMessages_; }
  // The first KvOFXStatementResponse (of the requested account, when one is set), or none.
  std::shared_ptr<KvOFXStatementResponse> balance() const;
  // The first statement of an account other than the requested one, or none (also when no
  // account is set): what the server sent that must not be booked as the requested account's.
  std::shared_ptr<KvOFXStatementResponse> statementOfAnotherAccount() const;
  const std::shared_ptr<const KvOFXBankAccount>& requestedAccount() const {
    return requestedAccount_;
  }
  void setRequestedAccount(const std::shared_ptr<const KvOFXBankAccount>& account) {
    requestedAccount_ = account;
  }
  // Whether `statement` is one of `account`: the account IDs agree, and so do the bank IDs where
  // both name one. Types and branches may be left out by either side.
  static bool isStatementOfAccount(const KvOFXStatementResponse& statement,
                                   const KvOFXBankAccount& account);
  // The transactions of `balance`, or none.
  std::optional<Transactions> transactions() const;

 private:
  std::optional<Responses> allResponses_;
  QList<std::shared_ptr<KvOFXFIMessage>> allFIMessages_;
  std::shared_ptr<const KvOFXBankAccount> requestedAccount_;
};
