#pragma once

#include <QtCore/QString>

#include <memory>

class KvOFXAccountInfo;
class KvOFXBankAccount;

// One account of a user's account list, as the rest of the program sees an OFX account: the
// account info passed through (empty text, 0 or no where a part is missing) and the country
// the institution's profile names.
class KvOFXAccount {
 public:
  // `initWithAccountInfos:`; use `make`, which gives no object for no info.
  explicit KvOFXAccount(const std::shared_ptr<KvOFXAccountInfo>& accountInfo);
  ~KvOFXAccount();
  static std::shared_ptr<KvOFXAccount> make(const std::shared_ptr<KvOFXAccountInfo>& accountInfo);

  const std::shared_ptr<KvOFXAccountInfo>& ofxAccountInfo() const { return accountInfo_; }
  // "USA" while none is set.
  QString country() const;
  void setCountry(const QString& country) { country_ = country; }

  quint64 serviceStatus() const;
  QString accountDescription() const;
  QString accountPhone() const;
  std::shared_ptr<KvOFXBankAccount> bankAccount() const;
  quint64 bankingServiceStatus() const;
  bool supportsTransactionDownload() const;
  bool isTransferSourceAccount() const;
  bool isTransferDestinationAccount() const;
  QString bankingBankID() const;
  QString bankingBranchID() const;
  QString bankingAccountID() const;
  QString bankingAcctKeyChecksum() const;
  quint64 bankingAccountType() const;
  quint64 creditCardServiceStatus() const;
  quint64 paymentsServiceStatus() const;
  quint64 investmentServiceStatus() const;

  // "KvOFXAccount:\n", then "description = …\n" when there is one.
  QString description() const;

 private:
  std::shared_ptr<KvOFXAccountInfo> accountInfo_;
  QString country_;
};
