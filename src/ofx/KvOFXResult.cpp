/*
 * Collects the institution's messages once, at construction, and searches the responses anew at
 * each call for the statement of the requested account. Setting that account later therefore
 * changes what the balance and transactions return, but not the messages.
 */
#include "KvOFXResult.h"

#include "KvOFXBankAccount.h"
#include "KvOFXFIMessage.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatus.h"

KvOFXResult::KvOFXResult() = default;
KvOFXResult::~KvOFXResult() = default;

KvOFXResult::KvOFXResult(const Responses& responses) : allResponses_(responses) {
  for (const auto& response : responses) {
    // Null entries and responses without a status stay in the response list but give no message.
    if (!response || !response->status()) continue;
    const KvOFXStatus& status = *response->status();
    if (status.severity() == u"ERROR" || status.message().isEmpty()) continue;
    allFIMessages_.append(std::make_shared<KvOFXFIMessage>(*response));
  }
}

bool KvOFXResult::isStatementOfAccount(const KvOFXStatementResponse& statement,
                                       const KvOFXBankAccount& account) {
  const KvOFXBankAccount* from = statement.bankAccountFrom().get();
  if (!from) return false;
  const QString fromID = from->accountID().trimmed(), askedID = account.accountID().trimmed();
  // An empty ID matches nothing, not even another empty one.
  if (fromID.isEmpty() || fromID != askedID) return false;
  const QString fromBank = from->bankID().trimmed(), askedBank = account.bankID().trimmed();
  // With equal account IDs, bank "111" matches a missing bank ID but not "222".
  return fromBank.isEmpty() || askedBank.isEmpty() || fromBank == askedBank;
}

std::shared_ptr<KvOFXStatementResponse> KvOFXResult::balance() const {
  // Unset after default construction, unlike an empty list of responses.
  if (!allResponses_) return nullptr;
  for (const auto& response : *allResponses_)
    if (auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(response))
      if (!requestedAccount_ || isStatementOfAccount(*statement, *requestedAccount_))
        return statement;
  return nullptr;
}

std::shared_ptr<KvOFXStatementResponse> KvOFXResult::statementOfAnotherAccount() const {
  if (!allResponses_ || !requestedAccount_) return nullptr;
  // A statement that names no account also counts as another account's here, since the match fails
  // for it.
  for (const auto& response : *allResponses_)
    if (auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(response))
      if (!isStatementOfAccount(*statement, *requestedAccount_)) return statement;
  return nullptr;
}

std::optional<KvOFXResult::Transactions> KvOFXResult::transactions() const {
  const auto statement = balance();
  // No matching statement gives no value, which callers can tell apart from a statement without
  // transactions.
  if (!statement) return std::nullopt;
  return statement->statementTransactions();
}
