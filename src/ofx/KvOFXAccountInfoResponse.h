#pragma once

#include "KvOFXResponse.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include <memory>

class KvOFXAccountInfo;

// The user's account list (ACCTINFORS): when it was last changed and one account info per
// ACCTINFO, in document order. Read-only after reading.
class KvOFXAccountInfoResponse : public KvOFXResponse {
 public:
  KvOFXAccountInfoResponse();
  explicit KvOFXAccountInfoResponse(const QVariantMap& parseDict);
  ~KvOFXAccountInfoResponse() override;

  QString className() const override { return QStringLiteral("KvOFXAccountInfoResponse"); }
  // "KvOFXAccountInfoResponse containing <n> accounts."
  QString description() const override;

  const QDateTime& lastUpdateDateTime() const { return lastUpdateDateTime_; }
  const QList<std::shared_ptr<KvOFXAccountInfo>>& accountInfos() const { return accountInfos_; }

 private:
  QDateTime lastUpdateDateTime_;
  QList<std::shared_ptr<KvOFXAccountInfo>> accountInfos_;
};
