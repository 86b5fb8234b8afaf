#pragma once

#include "KvOFXStatementResponseBase.h"

#include <memory>

class KvOFXBankAccount;

// A bank statement (STMTRS) with its account.
class KvOFXStatementResponse : public KvOFXStatementResponseBase {
 public:
  // An empty response without a transaction list.
  KvOFXStatementResponse();
  // `initWithParseDict:`: reads the dictionary (the base's own parse step is not run).
  explicit KvOFXStatementResponse(const QVariantMap& parseDict);
  ~KvOFXStatementResponse() override;

  QString className() const override { return QStringLiteral("KvOFXStatementResponse"); }

  const std::shared_ptr<KvOFXBankAccount>& bankAccountFrom() const { return account_; }

 private:
  std::shared_ptr<KvOFXBankAccount> account_;
};
