#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class KvOFXCreditCardAccount;

// The CCACCTINFO of an account-list entry: the card account, download and transfer flags and
// the service status. Answers are never read into it; it exists as the bank part's counterpart.
class KvOFXCreditCardAccountInfo {
 public:
  KvOFXCreditCardAccountInfo();
  // `initWithParserDict:`.
  explicit KvOFXCreditCardAccountInfo(const QVariantMap& parseDict);
  ~KvOFXCreditCardAccountInfo();

  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccountFrom() const {
    return creditCardAccountFrom_;
  }
  bool supportsTransactionDownload() const { return supportsTransactionDownload_; }
  bool isTransferSourceAccount() const { return isTransferSourceAccount_; }
  bool isTransferDestinationAccount() const { return isTransferDestinationAccount_; }
  quint64 serviceStatus() const { return serviceStatus_; }
  QString accountID() const;
  QString acctKeyChecksum() const;

 private:
  std::shared_ptr<KvOFXCreditCardAccount> creditCardAccountFrom_;
  bool supportsTransactionDownload_ = false;
  bool isTransferSourceAccount_ = false;
  bool isTransferDestinationAccount_ = false;
  quint64 serviceStatus_ = 0;
};
