#pragma once

#include "KvHBCI_HKTUE_JobValues.h"

// The values of a HKTUA job.
class KvHBCI_HKTUA_JobValues : public KvHBCI_HKTUE_JobValues {
 public:
  std::optional<QString> auftragsidentifikation;
};
