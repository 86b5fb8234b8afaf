#include "KvOFXStatementResponse.h"

#include "KvOFXBankAccount.h"
#include "KvOFXStatementTransaction.h"

KvOFXStatementResponse::KvOFXStatementResponse() = default;
KvOFXStatementResponse::~KvOFXStatementResponse() = default;

KvOFXStatementResponse::KvOFXStatementResponse(const QVariantMap& parseDict) {
  content_.read(parseDict);
  if (const auto account = dictValue(parseDict, QStringLiteral("BANKACCTFROM")))
    account_ = std::make_shared<KvOFXBankAccount>(*account);
}

QString KvOFXStatementResponse::description() const { return content_.description(className()); }
