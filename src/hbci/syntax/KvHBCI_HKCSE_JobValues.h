#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

#include <QtCore/QDate>

// The values of a HKCSE job.
class KvHBCI_HKCSE_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  std::optional<QDate> requestedExecutionDate;
};
