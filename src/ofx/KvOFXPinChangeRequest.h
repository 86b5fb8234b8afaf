#pragma once

#include "KvOFXRequest.h"

// The sign-on PIN change request, known by name only: the system never sends one.
class KvOFXPinChangeRequest : public KvOFXRequest {
 public:
  QString className() const override { return QStringLiteral("KvOFXPinChangeRequest"); }
  QString requestIdentifier() const override { return QStringLiteral("PINCHRQ"); }
  QString humanReadableName() const override { return QStringLiteral("PIN change request"); }
};
