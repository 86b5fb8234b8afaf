#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKTUB job.
class KvHBCI_HKTUB_JobValues : public KvHBCIJobValues {
 public:
  std::optional<QString> vonDatum;
  std::optional<QString> bisDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
};
