/*
 * Gives read-only access to the limits for a scheduled transfer; the values have no setters and do
 * not change after construction.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a scheduled transfer (HKTUE).
class KvHBCIParameterObjectHKTUE : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKTUE(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  // Refers to the member itself, so the reference ends with this object.
  const std::optional<qint64>& maxAnzahlVerwendungszweckzeilen() const {
    return maxAnzahlVerwendungszweckzeilen_;
  }
  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }
  const std::optional<QStringList>& zulaessigeTextschluessel() const {
    return zulaessigeTextschluessel_;
  }

 private:
  // Empty stands for an unknown limit, so callers must not treat it as 0.
  std::optional<qint64> maxAnzahlVerwendungszweckzeilen_;
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
  std::optional<QStringList> zulaessigeTextschluessel_;
};
