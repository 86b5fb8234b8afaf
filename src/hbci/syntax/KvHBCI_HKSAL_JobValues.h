#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKSAL job.
class KvHBCI_HKSAL_JobValues : public KvHBCIJobValues {
 public:
  bool alleKonten = false;
  std::optional<qint64> maximaleAnzahlEintraege;
};
