#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKTAB job.
class KvHBCI_HKTAB_JobValues : public KvHBCIJobValues {
 public:
  std::optional<QString> tanMediumArt;
  std::optional<QString> tanMediumKlasse;
};
