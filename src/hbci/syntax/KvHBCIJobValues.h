#pragma once

#include "KvHBCIParameterObject.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

// The values of one banking job, as the order segments read them. Each job's subclass adds its
// fields; the jobs subsystem completes them. Plain value objects with public fields (absent
// fields are none).
class KvHBCIJobValues {
 public:
  virtual ~KvHBCIJobValues() = default;

  // The bank's parameters of the job at the chosen version; may be absent.
  std::shared_ptr<KvHBCIParameterObject> jobParameters;
  QString jobCode;
  std::optional<quint32> forceSegmentVersion;
  std::optional<QString> fallbackBIC;
  std::optional<QString> fallbackIBAN;
};
