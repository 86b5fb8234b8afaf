#pragma once

#include "KvCDHBCIProviderBase.h"

// A FinTS online-banking access.
class KvCDHBCIProvider : public KvCDHBCIProviderBase {
 public:
  using KvCDHBCIProviderBase::KvCDHBCIProviderBase;

 protected:
  // Writes the delete log of kind "HBCIProvider".
  void prepareForDeletion() override;
};
