#pragma once

#include <QtCore/QString>

#include "SecureBuffer.h"

#include <memory>
#include <optional>

class KvHBCICard;
class KvHBCISecurityProfile;

// The access settings of one FinTS job: bank (numeric country code as text, bank code), user,
// customer and account identifiers, server address, PIN, FinTS version (220 or 300), the Base64
// flag of the PIN/TAN transport, the security profile (always one; PIN/TAN by default), the DDV
// chip card, and the key of the database's banking cache. The HKTAN segment version and the TAN
// process type are derived on first use from the cached parameter data
// (KvHBCITanParameterSource). Used on the thread of its job; copies share profile and card.
class KvHBCIOnlineAccountSettings {
 public:
  KvHBCIOnlineAccountSettings();
  explicit KvHBCIOnlineAccountSettings(const QString& contextKey);

  std::optional<QString> account_id;
  std::optional<QString> country;  // numeric text, "280"
  std::optional<QString> bank_id;
  std::optional<QString> user_id;
  std::optional<QString> customer_id;
  std::optional<QString> context_key;
  std::optional<QString> server_url;
  // Never part of `description` or any log; held masked until written into the message sent.
  std::optional<kvp::SecureBuffer> pin;
  quint64 hbci_version = 220;
  bool use_base64 = true;

  const std::shared_ptr<KvHBCISecurityProfile>& securityProfile() const { return securityProfile_; }
  // Null keeps the current profile.
  void setSecurityProfile(const std::shared_ptr<KvHBCISecurityProfile>& profile);
  const std::shared_ptr<KvHBCICard>& hbciCard() const { return hbciCard_; }
  void setHbciCard(const std::shared_ptr<KvHBCICard>& card) { hbciCard_ = card; }

  // The HKTAN version (at most 5) listing the default TAN method; computed while 0.
  quint64 hktan_segment_version() const;
  // 1 no two-step TAN (chip card, key file), 2 TAN process 1, 3 TAN process 2, 0 unknown;
  // computed while 0.
  qint32 tanProcessType() const;
  // The TAN process of the user's favourite TAN method in an HKTAN version.
  qint32 getTanProcessForVersion(quint64 version) const;

  QString description() const;

 private:
  quint64 getGoodVersionForHITANS() const;

  std::shared_ptr<KvHBCISecurityProfile> securityProfile_;
  std::shared_ptr<KvHBCICard> hbciCard_;
  mutable quint64 hktan_segment_version_ = 0;
  mutable qint32 tanProcessType_ = 0;
};
