#pragma once

#include "KvOFXRequest.h"

#include <optional>

// The request for the user's account list (ACCTINFORQ) inside its wrapper "ACCTINFOTRNRQ".
class KvOFXAccountInfoRequest : public KvOFXRequest {
 public:
  // `initWithUpdateDateTime:`: the given DTACCTUP, "19900101" without one (every account).
  // `transactionUID` replaces the drawn ID when given.
  explicit KvOFXAccountInfoRequest(const std::optional<QString>& updateDateTime,
                                   const std::optional<QString>& transactionUID = std::nullopt);

  QString className() const override { return QStringLiteral("KvOFXAccountInfoRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("ACCTINFORQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override { return QStringLiteral("Account Info Request"); }
  // The wrapper with TRNUID and ACCTINFORQ with DTACCTUP; elements closed from 200 on.
  QString ofxString() const override;
  QString description() const override { return ofxString(); }

  const QString& dateTimeAccountUpdate() const { return dateTimeAccountUpdate_; }

 private:
  QString dateTimeAccountUpdate_;
};
