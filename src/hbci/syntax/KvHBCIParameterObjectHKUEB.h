#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a single transfer (HKUEB).
class KvHBCIParameterObjectHKUEB : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKUEB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  const std::optional<qint64>& maxAnzahlVerwendungszweckzeilen() const {
    return maxAnzahlVerwendungszweckzeilen_;
  }
  const std::optional<QStringList>& zulaessigeTextschluessel() const {
    return zulaessigeTextschluessel_;
  }

 protected:
  // The change of own accounts reads its own segment's values over these.
  void setMaxAnzahlVerwendungszweckzeilen(const std::optional<qint64>& value) {
    maxAnzahlVerwendungszweckzeilen_ = value;
  }
  void setZulaessigeTextschluessel(const std::optional<QStringList>& value) {
    zulaessigeTextschluessel_ = value;
  }

 private:
  std::optional<qint64> maxAnzahlVerwendungszweckzeilen_;
  std::optional<QStringList> zulaessigeTextschluessel_;
};
