/*
 * Keeps the limits for deleting a standing order: the constructor fills them, the lead times have
 * no setter, and the two flags can be overridden later.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a deletion of a SEPA standing order (HKCDL).
class KvHBCIParameterObjectHKCDL : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCDL(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }
  bool loeschungTerminierbar() const { return loeschungTerminierbar_; }
  void setLoeschungTerminierbar(bool value) { loeschungTerminierbar_ = value; }
  bool sendenDerAuftragsdatenErforderlich() const { return sendenDerAuftragsdatenErforderlich_; }
  void setSendenDerAuftragsdatenErforderlich(bool value) {
    sendenDerAuftragsdatenErforderlich_ = value;
  }

 private:
  // Stays empty if the constructor got no dictionary, so test it before reading the number.
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
  // False is also the value without a dictionary, so it does not prove that the bank sent a "no".
  bool loeschungTerminierbar_ = false;
  bool sendenDerAuftragsdatenErforderlich_ = false;
};
