#pragma once

#include "KvOFXAggregate.h"

// The MSGSETCORE aggregate of one message set in an institution's profile: version, server
// address, languages, security, sign-on realm, synchronisation mode and error recovery.
class KvOFXMessageSetCore : public KvOFXAggregate {
 public:
  enum Security : qint32 { SecurityNone = 0, SecurityType1 = 1 };
  enum SyncMode : qint32 { SyncUnknown = 0, SyncLite = 1, SyncFull = 2 };

  // `init`: version 0, security 0, sync mode 0.
  KvOFXMessageSetCore() = default;
  explicit KvOFXMessageSetCore(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXMessageSetCore"); }
  // "MessageSetCore:" with provider, version, url, security, transport security, realm,
  // languages, sync mode and error recovery.
  QString description() const override;

  qint64 version() const { return version_; }
  void setVersion(qint64 v) { version_ = v; }
  const QString& url() const { return url_; }
  void setUrl(const QString& v) { url_ = v; }
  const QStringList& languages() const { return languages_; }
  void setLanguages(const QStringList& v) { languages_ = v; }
  qint32 security() const { return security_; }
  void setSecurity(qint32 v) { security_ = v; }
  bool usesTransportLevelSecurity() const { return usesTransportLevelSecurity_; }
  void setUsesTransportLevelSecurity(bool v) { usesTransportLevelSecurity_ = v; }
  const QString& signonRealm() const { return signonRealm_; }
  void setSignonRealm(const QString& v) { signonRealm_ = v; }
  qint32 syncMode() const { return syncMode_; }
  void setSyncMode(qint32 v) { syncMode_ = v; }
  bool supportsErrorRecovery() const { return supportsErrorRecovery_; }
  void setSupportsErrorRecovery(bool v) { supportsErrorRecovery_ = v; }
  const QString& serviceProviderName() const { return serviceProviderName_; }
  void setServiceProviderName(const QString& v) { serviceProviderName_ = v; }

  // One text or the texts of an array (other kinds skipped); empty when absent.
  static QStringList textList(const QVariantMap& dict, const QString& key);

 private:
  qint64 version_ = 0;
  QString url_;
  QStringList languages_;
  qint32 security_ = SecurityNone;
  bool usesTransportLevelSecurity_ = false;
  QString signonRealm_;
  qint32 syncMode_ = SyncUnknown;
  bool supportsErrorRecovery_ = false;
  QString serviceProviderName_;
};
