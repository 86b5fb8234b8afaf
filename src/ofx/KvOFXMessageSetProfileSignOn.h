#pragma once

#include "KvOFXMessageSetProfile.h"

// The sign-on message set of a profile (SIGNONMSGSETV1): only its core.
class KvOFXMessageSetProfileSignOn : public KvOFXMessageSetProfile {
 public:
  KvOFXMessageSetProfileSignOn() = default;
  explicit KvOFXMessageSetProfileSignOn(const QVariantMap& parseDict)
      : KvOFXMessageSetProfile(parseDict) {}
  QString className() const override { return QStringLiteral("KvOFXMessageSetProfileSignOn"); }
};
