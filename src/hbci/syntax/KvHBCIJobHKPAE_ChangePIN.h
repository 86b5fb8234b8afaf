#pragma once

#include "KvHBCIJobValues.h"

// A PIN change. The new PIN is a secret: it is reached only through `getNewPIN` (the request
// segment takes it from there) and no text form or log line of the job shows it.
class KvHBCIJobHKPAE_ChangePIN : public KvHBCIJobValues {
 public:
  using KvHBCIJobValues::KvHBCIJobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::ChangePIN; }
  QString jobCode() const override { return QStringLiteral("HKPAE"); }
  // The new PIN must be present; the bank's parameters are not asked for.
  bool validValues(KvHBCIErrorPtr* errorSlot) const override;

  const std::optional<QString>& getNewPIN() const { return newPIN_; }
  void setNewPIN(const std::optional<QString>& pin) { newPIN_ = pin; }

 private:
  std::optional<QString> newPIN_;
};
