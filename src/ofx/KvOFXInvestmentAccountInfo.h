/*
 * Declares a holder that is filled once by its parsing constructor and then only read through
 * getters. Default construction leaves a null account, empty texts, zero codes and no
 * check-writing privilege.
 */
#pragma once

#include "KvOFXAggregate.h"

#include <memory>

class KvOFXInvestmentAccount;

// The INVACCTINFO of an account-list entry. Answers are never read into it; it keeps its
// parse dictionary like every aggregate.
class KvOFXInvestmentAccountInfo : public KvOFXAggregate {
 public:
  // INVACCTTYPE codes.
  enum AccountType : qint32 { Unknown = 0, Individual = 1, Joint = 2, Trust = 3, Corporate = 4 };

  KvOFXInvestmentAccountInfo();
  explicit KvOFXInvestmentAccountInfo(const QVariantMap& parseDict);
  ~KvOFXInvestmentAccountInfo() override;

  QString className() const override { return QStringLiteral("KvOFXInvestmentAccountInfo"); }

  // Null for a default-constructed object or an entry without INVACCTFROM, so test it before use.
  const std::shared_ptr<KvOFXInvestmentAccount>& investmentAccount() const {
    return investmentAccount_;
  }
  const QString& usproductType() const { return usproductType_; }
  bool hasCheckWritingPrivileges() const { return hasCheckWritingPrivileges_; }
  // Uses the codes of KvOFXAccountInfo::serviceStatusFromString, not an enum of this class.
  quint64 serviceStatus() const { return serviceStatus_; }
  qint32 accountType() const { return accountType_; }
  const QString& optionLevel() const { return optionLevel_; }

 private:
  std::shared_ptr<KvOFXInvestmentAccount> investmentAccount_;
  QString usproductType_;
  bool hasCheckWritingPrivileges_ = false;
  quint64 serviceStatus_ = 0;
  // Holds an AccountType value as a plain qint32.
  qint32 accountType_ = Unknown;
  QString optionLevel_;
};
