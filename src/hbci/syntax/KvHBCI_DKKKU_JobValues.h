#pragma once

#include "KvHBCIJobValues.h"

#include <QtCore/QDateTime>

// The values of a DKKKU job.
class KvHBCI_DKKKU_JobValues : public KvHBCIJobValues {
 public:
  std::optional<QDateTime> minDatum;
};
