/*
 * Reads the account of a credit-card statement and leaves the rest to the base class.
 */
#include "KvOFXCCStatementResponse.h"

#include "KvOFXCreditCardAccount.h"

KvOFXCCStatementResponse::KvOFXCCStatementResponse() = default;
KvOFXCCStatementResponse::~KvOFXCCStatementResponse() = default;

KvOFXCCStatementResponse::KvOFXCCStatementResponse(const QVariantMap& parseDict)
    : KvOFXStatementResponseBase(parseDict) {
  // Without a CCACCTFROM entry account_ stays null.
  if (const auto account = dictValue(parseDict, QStringLiteral("CCACCTFROM")))
    account_ = std::make_shared<KvOFXCreditCardAccount>(*account);
}
