#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKSPA job.
class KvHBCI_HKSPA_JobValues : public KvHBCIJobValues {
 public:
  // Nothing beyond the common values.
};
