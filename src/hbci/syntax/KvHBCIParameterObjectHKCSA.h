#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a change of a scheduled SEPA transfer (HKCSA).
class KvHBCIParameterObjectHKCSA : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCSA(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }

 private:
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
};
