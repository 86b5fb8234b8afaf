#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKCDB job.
class KvHBCI_HKCDB_JobValues : public KvHBCIJobValues {
 public:
  std::optional<qint64> maximaleAnzahlEintraege;
  std::optional<QString> auftragsidentifikation;
};
