#pragma once

#include "KvHBCI_HKCSE_JobValues.h"

// The values of a HKCSA job.
class KvHBCI_HKCSA_JobValues : public KvHBCI_HKCSE_JobValues {
 public:
  std::optional<QString> auftragsidentifikation;
};
