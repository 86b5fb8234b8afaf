#pragma once

#include <QtGlobal>

#include <memory>

class KvOFXBankAccount;

// The BPACCTINFO counterpart of an account-list entry; only its service status is readable.
// Answers are never read into it.
class KvOFXPaymentsAccountInfo {
 public:
  quint64 serviceStatus() const { return serviceStatus_; }

 private:
  std::shared_ptr<KvOFXBankAccount> bankAccount_;
  quint64 serviceStatus_ = 0;
};
