/*
 * Builds a bank statement request from a job and supplies the account text that the base class
 * sets into the request ahead of INCTRAN.
 */
#include "KvOFXStatementRequest.h"

#include "KvOFXBankAccount.h"
#include "KvOFXJobGetBalanceAndTransactions.h"

KvOFXStatementRequest::KvOFXStatementRequest(const KvOFXJobGetBalanceAndTransactions& job,
                                             const std::optional<QString>& transactionUID)
    : KvOFXStatementRequestBase(transactionUID
                                    ? KvOFXRequest(QStringLiteral("STMTTRNRQ"), *transactionUID)
                                    : KvOFXRequest(QStringLiteral("STMTTRNRQ")),
                                job),
      account_(job.bankAccount()) {}

KvOFXStatementRequest::~KvOFXStatementRequest() = default;

QString KvOFXStatementRequest::accountText() const {
  // Without an account the request is still written, only with no account aggregate in it.
  if (!account_) return {};
  // Written in this request's version without touching the caller's account.
  KvOFXBankAccount account = *account_;
  // Has to come before description(), whose text follows the account's version.
  account.setOfxVersion(ofxVersion());
  return account.description();
}
