/*
 * Tells whether a request for the list may limit the number of entries or name a period; both
 * answers can be overridden after construction.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of the list of scheduled SEPA transfers (HKCSB).
class KvHBCIParameterObjectHKCSB : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCSB(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  bool eingabeAnzahlEintraegeErlaubt() const { return eingabeAnzahlEintraegeErlaubt_; }
  void setEingabeAnzahlEintraegeErlaubt(bool value) { eingabeAnzahlEintraegeErlaubt_ = value; }
  bool zeitraumMoeglich() const { return zeitraumMoeglich_; }
  void setZeitraumMoeglich(bool value) { zeitraumMoeglich_ = value; }

 private:
  // Starts as false, so an unknown permission looks the same as a refused one.
  bool eingabeAnzahlEintraegeErlaubt_ = false;
  bool zeitraumMoeglich_ = false;
};
