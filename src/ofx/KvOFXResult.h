#pragma once

#include <QtCore/QList>

#include <memory>
#include <optional>

class KvOFXFIMessage;
class KvOFXResponse;
class KvOFXStatementResponse;
class KvOFXStatementTransaction;

// What one OFX job brought back: its responses in order of arrival, the institution's messages
// among them, and the first bank statement with its transactions. Read-only; not thread-safe.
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
  // The first KvOFXStatementResponse, or none.
  std::shared_ptr<KvOFXStatementResponse> balance() const;
  // The transactions of `balance`, or none.
  std::optional<Transactions> transactions() const;

 private:
  std::optional<Responses> allResponses_;
  QList<std::shared_ptr<KvOFXFIMessage>> allFIMessages_;
};
