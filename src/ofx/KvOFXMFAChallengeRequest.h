#pragma once

#include "KvOFXRequest.h"

// The multi-factor authentication challenge request, known by name only: the system never sends
// one.
class KvOFXMFAChallengeRequest : public KvOFXRequest {
 public:
  QString className() const override { return QStringLiteral("KvOFXMFAChallengeRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("MFACHALLENGERQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override {
    return QStringLiteral("Multi factor authentication challenge request");
  }
};
