#pragma once

#include "KvOFXAggregate.h"

// An investment account aggregate (INVACCTFROM): broker ID and account ID, taken only when
// they are texts. Keeps its parse dictionary; not archived.
class KvOFXInvestmentAccount : public KvOFXAggregate {
 public:
  KvOFXInvestmentAccount() = default;
  explicit KvOFXInvestmentAccount(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXInvestmentAccount"); }

  const QString& brokerID() const { return brokerID_; }
  const QString& accountID() const { return accountID_; }

 private:
  QString brokerID_;
  QString accountID_;
};
