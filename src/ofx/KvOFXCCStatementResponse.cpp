#include "KvOFXCCStatementResponse.h"

#include "KvOFXCreditCardAccount.h"
#include "KvOFXStatementTransaction.h"

KvOFXCCStatementResponse::KvOFXCCStatementResponse() = default;
KvOFXCCStatementResponse::~KvOFXCCStatementResponse() = default;

KvOFXCCStatementResponse::KvOFXCCStatementResponse(const QVariantMap& parseDict) {
  content_.read(parseDict);
  if (const auto account = dictValue(parseDict, QStringLiteral("CCACCTFROM")))
    account_ = std::make_shared<KvOFXCreditCardAccount>(*account);
}

QString KvOFXCCStatementResponse::description() const { return content_.description(className()); }
