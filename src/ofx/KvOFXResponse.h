#pragma once

#include "KvOFXAggregate.h"

#include <memory>

class KvOFXStatus;

// The base of every OFX response: its status and the transaction wrapper it came in (ID and
// name), which the interpreter sets. Used for every response aggregate without a class of its own.
class KvOFXResponse : public KvOFXAggregate {
 public:
  KvOFXResponse();
  // `initWithParseDict:` (the content of one response aggregate): keeps it, reads STATUS, and
  // the wrapper name, TRNUID and (without STATUS) the status of an entry named "…TRNRS" in it.
  explicit KvOFXResponse(const QVariantMap& parseDict);
  ~KvOFXResponse() override;

  QString className() const override { return QStringLiteral("KvOFXResponse"); }
  // "Generic KvOFXResponse."
  QString description() const override;

  const std::shared_ptr<KvOFXStatus>& status() const { return status_; }
  void setStatus(const std::shared_ptr<KvOFXStatus>& status) { status_ = status; }
  const QString& transactionUID() const { return transactionUID_; }
  void setTransactionUID(const QString& uid) { transactionUID_ = uid; }
  const QString& transactionWrapperName() const { return transactionWrapperName_; }
  void setTransactionWrapperName(const QString& name) { transactionWrapperName_ = name; }

 private:
  std::shared_ptr<KvOFXStatus> status_;
  QString transactionUID_;
  QString transactionWrapperName_;
};
