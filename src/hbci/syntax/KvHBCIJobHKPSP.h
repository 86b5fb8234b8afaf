#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKPSP job.
class KvHBCIJobHKPSP : public KvHBCIJobValues {
 public:
  // Nothing beyond the common values.
};
