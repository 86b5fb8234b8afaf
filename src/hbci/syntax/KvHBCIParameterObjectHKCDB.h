#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of the list of SEPA standing orders (HKCDB).
class KvHBCIParameterObjectHKCDB : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCDB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  bool eingabeAnzahlEintraegeErlaubt() const { return eingabeAnzahlEintraegeErlaubt_; }
  void setEingabeAnzahlEintraegeErlaubt(bool value) { eingabeAnzahlEintraegeErlaubt_ = value; }

 private:
  bool eingabeAnzahlEintraegeErlaubt_ = false;
};
