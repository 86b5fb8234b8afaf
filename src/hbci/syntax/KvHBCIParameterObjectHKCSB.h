#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCSB.
class KvHBCIParameterObjectHKCSB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  bool eingabeAnzahlEintraegeErlaubt() const { return eingabeAnzahlEintraegeErlaubt_; }
  void setEingabeAnzahlEintraegeErlaubt(bool value) { eingabeAnzahlEintraegeErlaubt_ = value; }

  bool zeitraumMoeglich() const { return zeitraumMoeglich_; }
  void setZeitraumMoeglich(bool value) { zeitraumMoeglich_ = value; }

 private:
  bool eingabeAnzahlEintraegeErlaubt_ = false;
  bool zeitraumMoeglich_ = false;
};
