#pragma once

#include "KvHBCIJobValues.h"

#include <QtCore/QDateTime>

// The values of a HKKAZ job.
class KvHBCI_HKKAZ_JobValues : public KvHBCIJobValues {
 public:
  bool alleKonten = false;
  std::optional<QDateTime> minDatum;
  std::optional<QDateTime> maxDatum;
  std::optional<qint64> maximaleAnzahlEintraege;
};
