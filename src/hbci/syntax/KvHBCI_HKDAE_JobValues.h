#pragma once

#include "KvHBCI_HKUEB_JobValues.h"

// The values of a HKDAE job.
class KvHBCI_HKDAE_JobValues : public KvHBCI_HKUEB_JobValues {
 public:
  std::optional<QString> erstmalsAusfuehrenAm;
  std::optional<QString> letztmalsAusfuehrenAm;
  std::optional<QString> zeiteinheit;
  std::optional<qint64> turnus;
  std::optional<qint64> ausfuehrungstag;
};
