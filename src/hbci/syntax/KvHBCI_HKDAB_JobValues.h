#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKDAB job.
class KvHBCI_HKDAB_JobValues : public KvHBCIJobValues {
 public:
  std::optional<qint64> maximaleAnzahlEintraege;
  std::optional<QString> auftragsidentifikation;
};
