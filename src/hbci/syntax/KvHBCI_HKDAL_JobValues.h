#pragma once

#include "KvHBCI_HKDAE_JobValues.h"

// The values of a HKDAL job.
class KvHBCI_HKDAL_JobValues : public KvHBCI_HKDAE_JobValues {
 public:
  std::optional<QString> auftragsidentifikation;
  std::optional<QString> ausfuehrungsdatum;
};
