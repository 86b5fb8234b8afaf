#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvOFXBankAccountInfo;
class KvOFXCreditCardAccountInfo;
class KvOFXInvestmentAccountInfo;
class KvOFXPaymentsAccountInfo;

// One ACCTINFO of an account list: description, phone, service status and the bank part. The
// credit-card, payments and investment parts are never read from an answer.
class KvOFXAccountInfo {
 public:
  // SVCSTATUS codes.
  enum ServiceStatus : quint64 {
    StatusNone = 0,
    StatusAvail = 1,
    StatusPend = 2,
    StatusActive = 3
  };

  KvOFXAccountInfo();
  // `initWithParserDict:`.
  explicit KvOFXAccountInfo(const QVariantMap& parseDict);
  ~KvOFXAccountInfo();

  // "AVAIL" 1, "PEND" 2, "ACTIVE" 3, compared exactly; 0 for anything else.
  static quint64 serviceStatusFromString(const QString& text);

  const QString& accountDescription() const { return accountDescription_; }
  const QString& accountPhone() const { return accountPhone_; }
  const std::shared_ptr<KvOFXBankAccountInfo>& bankAccountInfo() const { return bankAccountInfo_; }
  const std::shared_ptr<KvOFXCreditCardAccountInfo>& creditCardAccountInfo() const {
    return creditCardAccountInfo_;
  }
  const std::shared_ptr<KvOFXPaymentsAccountInfo>& paymentsAccountInfo() const {
    return paymentsAccountInfo_;
  }
  const std::shared_ptr<KvOFXInvestmentAccountInfo>& investmentAccountInfo() const {
    return investmentAccountInfo_;
  }
  quint64 serviceStatus() const { return serviceStatus_; }

 private:
  QString accountDescription_;
  QString accountPhone_;
  std::shared_ptr<KvOFXBankAccountInfo> bankAccountInfo_;
  std::shared_ptr<KvOFXCreditCardAccountInfo> creditCardAccountInfo_;
  std::shared_ptr<KvOFXPaymentsAccountInfo> paymentsAccountInfo_;
  std::shared_ptr<KvOFXInvestmentAccountInfo> investmentAccountInfo_;
  quint64 serviceStatus_ = StatusNone;
};
