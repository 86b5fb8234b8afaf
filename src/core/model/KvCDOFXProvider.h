#pragma once

#include "KvCDOFXProviderBase.h"

// An OFX online-banking access.
class KvCDOFXProvider : public KvCDOFXProviderBase {
 public:
  using KvCDOFXProviderBase::KvCDOFXProviderBase;

  // "<fid>-<org>"; null when either is empty.
  QString bankIDIdentifier() const;

 protected:
  // Writes the delete log of kind "OFXProvider".
  void prepareForDeletion() override;
};
