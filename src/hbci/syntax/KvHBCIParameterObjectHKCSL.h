#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a deletion of a scheduled SEPA transfer (HKCSL).
class KvHBCIParameterObjectHKCSL : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCSL(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  bool sendenDerAuftragsdatenErforderlich() const { return sendenDerAuftragsdatenErforderlich_; }
  void setSendenDerAuftragsdatenErforderlich(bool value) {
    sendenDerAuftragsdatenErforderlich_ = value;
  }

 private:
  bool sendenDerAuftragsdatenErforderlich_ = false;
};
