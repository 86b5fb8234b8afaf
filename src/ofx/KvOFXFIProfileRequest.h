#pragma once

#include "KvOFXRequest.h"

#include <optional>

// The request for an institution's profile (PROFRQ) inside its wrapper "PROFTRNRQ".
class KvOFXFIProfileRequest : public KvOFXRequest {
 public:
  enum ClientRouting : qint32 { RoutingNone = 0, RoutingService = 1 };

  // `initWithUpdateDateTime:`: routing 0 and the given date-time, "19900101" without one (the
  // whole profile). `transactionUID` replaces the drawn ID when given.
  explicit KvOFXFIProfileRequest(const std::optional<QString>& updateDateTime,
                                 const std::optional<QString>& transactionUID = std::nullopt);

  QString className() const override { return QStringLiteral("KvOFXFIProfileRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("PROFRQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override { return QStringLiteral("FI Profile Request"); }
  // The wrapper with TRNUID, PROFRQ with CLIENTROUTING and DTPROFUP; elements closed from 200 on.
  QString ofxString() const override;
  QString description() const override { return ofxString(); }

  // "NONE" for 0, "SERVICE" for 1.
  QString clientRoutingString() const;
  qint32 clientRouting() const { return clientRouting_; }
  void setClientRouting(qint32 v) { clientRouting_ = v; }
  const QString& dateTimeProfileUpdate() const { return dateTimeProfileUpdate_; }

 private:
  qint32 clientRouting_ = RoutingNone;
  QString dateTimeProfileUpdate_;
};
