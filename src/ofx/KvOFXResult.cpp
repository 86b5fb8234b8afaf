#include "KvOFXResult.h"

#include "KvOFXFIMessage.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatus.h"

KvOFXResult::KvOFXResult() = default;
KvOFXResult::~KvOFXResult() = default;

KvOFXResult::KvOFXResult(const Responses& responses) : allResponses_(responses) {
  for (const auto& response : responses) {
    if (!response || !response->status()) continue;
    const KvOFXStatus& status = *response->status();
    if (status.severity() == u"ERROR" || status.message().isEmpty()) continue;
    allFIMessages_.append(std::make_shared<KvOFXFIMessage>(*response));
  }
}

std::shared_ptr<KvOFXStatementResponse> KvOFXResult::balance() const {
  if (!allResponses_) return nullptr;
  for (const auto& response : *allResponses_)
    if (auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(response))
      return statement;
  return nullptr;
}

std::optional<KvOFXResult::Transactions> KvOFXResult::transactions() const {
  const auto statement = balance();
  if (!statement) return std::nullopt;
  return statement->statementTransactions();
}
