#pragma once

#include "KvHBCI_HKDAE_JobValues.h"

// The values of a HKDAN job.
class KvHBCI_HKDAN_JobValues : public KvHBCI_HKDAE_JobValues {
 public:
  std::optional<QString> auftragsidentifikation;
  std::optional<QString> ausfuehrungsdatum;
};
