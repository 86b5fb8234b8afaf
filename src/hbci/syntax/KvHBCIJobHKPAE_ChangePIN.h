#pragma once

#include "KvHBCIJobValues.h"
#include "SecureBuffer.h"

// A PIN change. The new PIN is a secret: it is reached only through `getNewPIN` (the request
// segment takes it from there) and no text form or log line of the job shows it.
class KvHBCIJobHKPAE_ChangePIN : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::ChangePIN; }
  QString jobCode() const override { return QStringLiteral("HKPAE"); }
  // The new PIN must be present; the bank's parameters are not asked for.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override;

  // Held masked from the field to the message (see kvp::SecureBuffer).
  const std::optional<kvp::SecureBuffer>& getNewPIN() const { return newPIN_; }
  void setNewPIN(const std::optional<kvp::SecureBuffer>& pin) { newPIN_ = pin; }

 private:
  std::optional<kvp::SecureBuffer> newPIN_;
};
