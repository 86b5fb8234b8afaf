#pragma once

#include "KvCDRecurringSplitBase.h"

// A split template of a recurring rule.
class KvCDRecurringSplit : public KvCDRecurringSplitBase {
 public:
  using KvCDRecurringSplitBase::KvCDRecurringSplitBase;

 protected:
  // Writes the delete log of kind "RecurringSplit".
  void prepareForDeletion() override;
};
