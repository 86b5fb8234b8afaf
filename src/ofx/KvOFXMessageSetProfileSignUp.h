#pragma once

#include "KvOFXMessageSetProfile.h"

#include <optional>

// The sign-up message set of a profile (SIGNUPMSGSETV1): how users enrol and what the server
// offers about accounts and user data. Read-only.
class KvOFXMessageSetProfileSignUp : public KvOFXMessageSetProfile {
 public:
  KvOFXMessageSetProfileSignUp() = default;
  explicit KvOFXMessageSetProfileSignUp(const QVariantMap& parseDict);
  QString className() const override { return QStringLiteral("KvOFXMessageSetProfileSignUp"); }

  // CLIENTENROLL/ACCTREQUIRED; none when CLIENTENROLL is absent.
  const std::optional<bool>& clientEnrollAccountRequired() const {
    return clientEnrollAccountRequired_;
  }
  const QString& webEnrollUrl() const { return webEnrollUrl_; }
  const QString& otherEnrollMessage() const { return otherEnrollMessage_; }
  bool serverSupportsClientBasedUserInformationChange() const {
    return serverSupportsClientBasedUserInformationChange_;
  }
  bool serverProvidesAccountInfos() const { return serverProvidesAccountInfos_; }
  bool serverAllowsServiceActivationRequest() const {
    return serverAllowsServiceActivationRequest_;
  }

 private:
  std::optional<bool> clientEnrollAccountRequired_;
  QString webEnrollUrl_;
  QString otherEnrollMessage_;
  bool serverSupportsClientBasedUserInformationChange_ = false;
  bool serverProvidesAccountInfos_ = false;
  bool serverAllowsServiceActivationRequest_ = false;
};
