#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKCSB job.
class KvHBCI_HKCSB_JobValues : public KvHBCIJobValues {
 public:
  std::optional<QString> vonDatum;
  std::optional<QString> bisDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
};
