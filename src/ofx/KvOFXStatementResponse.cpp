/*
 * Reads a bank statement response: the base constructor takes the statement's content, then this
 * class picks the account out of the same dictionary.
 */
#include "KvOFXStatementResponse.h"

#include "KvOFXBankAccount.h"

KvOFXStatementResponse::KvOFXStatementResponse() = default;
KvOFXStatementResponse::~KvOFXStatementResponse() = default;

KvOFXStatementResponse::KvOFXStatementResponse(const QVariantMap& parseDict)
    : KvOFXStatementResponseBase(parseDict) {
  // The account stays null when there is no such dictionary.
  if (const auto account = dictValue(parseDict, QStringLiteral("BANKACCTFROM")))
    account_ = std::make_shared<KvOFXBankAccount>(*account);
}
