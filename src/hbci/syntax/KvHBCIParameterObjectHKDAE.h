/*
 * Carries the limits a new standing order has to respect. All values are optional and have no
 * setters, so the constructor's reading is final; this class only reports the limits and does not
 * check an order against them.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a new standing order (HKDAE).
class KvHBCIParameterObjectHKDAE : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKDAE(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  // Returns a reference to the member, so copy the value if it is needed after this object is
  // gone.
  const std::optional<qint64>& maxAnzahlVerwendungszweckzeilen() const {
    return maxAnzahlVerwendungszweckzeilen_;
  }
  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }
  const std::optional<QStringList>& turnusInMonaten() const { return turnusInMonaten_; }
  const std::optional<QStringList>& turnusInWochen() const { return turnusInWochen_; }
  const std::optional<QStringList>& ausfuehrungstageInMonat() const {
    return ausfuehrungstageInMonat_;
  }
  const std::optional<QStringList>& ausfuehrungstageInWoche() const {
    return ausfuehrungstageInWoche_;
  }
  const std::optional<QStringList>& zulaessigeTextschluessel() const {
    return zulaessigeTextschluessel_;
  }

 private:
  // Empty means that no limit is known, which is not the same as a limit of 0.
  std::optional<qint64> maxAnzahlVerwendungszweckzeilen_;
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
  // The schedule lists hold text entries, not numbers, and may be empty independently of each
  // other.
  std::optional<QStringList> turnusInMonaten_;
  std::optional<QStringList> turnusInWochen_;
  std::optional<QStringList> ausfuehrungstageInMonat_;
  std::optional<QStringList> ausfuehrungstageInWoche_;
  std::optional<QStringList> zulaessigeTextschluessel_;
};
