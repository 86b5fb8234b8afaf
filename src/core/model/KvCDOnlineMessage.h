#pragma once

#include "KvCDOnlineMessageBase.h"

// A message of the bank (in the model; the program creates none).
class KvCDOnlineMessage : public KvCDOnlineMessageBase {
 public:
  using KvCDOnlineMessageBase::KvCDOnlineMessageBase;

 protected:
  // Writes the delete log of kind "OnlineMessage".
  void prepareForDeletion() override;
};
