#pragma once

#include "KvOFXRequest.h"

// The sign-on challenge request, known by name only: the system never sends one.
class KvOFXChallengeRequest : public KvOFXRequest {
 public:
  QString className() const override { return QStringLiteral("KvOFXChallengeRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("CHALLENGERQ"); }
  bool onlyAsks() const override { return true; }
  QString humanReadableName() const override { return QStringLiteral("Challenge Request"); }
};
