#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

// The values of a HKCDE job.
class KvHBCI_HKCDE_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  std::optional<QString> erstmalsAusfuehrenAm;
  std::optional<QString> zeiteinheit;
  std::optional<qint64> turnus;
  std::optional<qint64> ausfuehrungstag;
  std::optional<QString> letztmalsAusfuehrenAm;
};
