#pragma once

#include "KvOFXStatementResponseBase.h"

#include <memory>

class KvOFXCreditCardAccount;

// A credit-card statement (CCSTMTRS) with its account.
class KvOFXCCStatementResponse : public KvOFXStatementResponseBase {
 public:
  // An empty response without a transaction list.
  KvOFXCCStatementResponse();
  // `initWithParseDict:`: reads the dictionary (the base's own parse step is not run).
  explicit KvOFXCCStatementResponse(const QVariantMap& parseDict);
  ~KvOFXCCStatementResponse() override;

  QString className() const override { return QStringLiteral("KvOFXCCStatementResponse"); }

  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccountFrom() const { return account_; }

 private:
  std::shared_ptr<KvOFXCreditCardAccount> account_;
};
