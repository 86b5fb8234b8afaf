#pragma once

#include "KvHBCI_HKUEB_JobValues.h"

// The values of a HKUMB job.
class KvHBCI_HKUMB_JobValues : public KvHBCI_HKUEB_JobValues {
 public:
  // Nothing beyond the common values.
};
