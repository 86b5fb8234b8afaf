#pragma once

#include "KvHBCI_HKUEB_JobValues.h"

// The values of a HKTUE job.
class KvHBCI_HKTUE_JobValues : public KvHBCI_HKUEB_JobValues {
 public:
  std::optional<QString> ausfuehrungsdatum;
};
