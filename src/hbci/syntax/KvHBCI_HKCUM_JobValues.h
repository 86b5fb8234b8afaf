#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

// The values of a HKCUM job.
class KvHBCI_HKCUM_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  // Nothing beyond the common values.
};
