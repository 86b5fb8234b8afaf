#pragma once

#include "KvAlert.h"

// An error of WLAN synchronisation in a free-standing window: neither a sheet nor modal, so the
// application keeps running. It closes once, by a button or by its identifier; a second close
// does nothing.
class KvWLANSyncAlert : public KvAlert {
 public:
  KvWLANSyncAlert(const KvErrorPtr& error, const QVariant& contextInfo);
  ~KvWLANSyncAlert() override;

  const QString& alertIdentifier() const { return alertIdentifier_; }
  bool wasClosed() const { return wasClosed_; }
  void show() override;
  void close() override;

 private:
  QString alertIdentifier_;
  QVariant wlanContextInfo_;
  bool wasClosed_ = false;
};
