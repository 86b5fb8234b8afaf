#pragma once

#include <QtCore/QVariantMap>

// What the bank and the credit-card entries of an account list share: whether transactions can
// be downloaded, whether the account can send and receive transfers (SUPTXDL, XFERSRC, XFERDEST)
// and the service status (SVCSTATUS). Missing or unreadable values are false and 0.
class KvOFXAccountInfoFlags {
 public:
  bool supportsTransactionDownload() const { return supportsTransactionDownload_; }
  bool isTransferSourceAccount() const { return isTransferSourceAccount_; }
  bool isTransferDestinationAccount() const { return isTransferDestinationAccount_; }
  quint64 serviceStatus() const { return serviceStatus_; }

 protected:
  KvOFXAccountInfoFlags() = default;
  explicit KvOFXAccountInfoFlags(const QVariantMap& parseDict);
  ~KvOFXAccountInfoFlags() = default;

 private:
  bool supportsTransactionDownload_ = false;
  bool isTransferSourceAccount_ = false;
  bool isTransferDestinationAccount_ = false;
  quint64 serviceStatus_ = 0;
};
