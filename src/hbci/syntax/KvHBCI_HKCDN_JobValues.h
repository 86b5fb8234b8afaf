#pragma once

#include "KvHBCI_HKCDE_JobValues.h"

// The values of a HKCDN job.
class KvHBCI_HKCDN_JobValues : public KvHBCI_HKCDE_JobValues {
 public:
  std::optional<QString> ausfuehrungsdatum;
  std::optional<QString> auftragsidentifikation;
};
