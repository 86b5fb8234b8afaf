#pragma once

#include "KvHBCI_HKTUE_JobValues.h"

// The values of a HKTUL job.
class KvHBCI_HKTUL_JobValues : public KvHBCI_HKTUE_JobValues {
 public:
  std::optional<QString> auftragsidentifikation;
};
