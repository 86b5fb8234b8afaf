#pragma once

#include "KvHBCIJobValues.h"

// The values of a DKKKS job.
class KvHBCI_DKKKS_JobValues : public KvHBCIJobValues {
 public:
  // Nothing beyond the common values.
};
