#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCDB.
class KvHBCIParameterObjectHKCDB : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  bool eingabeAnzahlEintraegeErlaubt() const { return eingabeAnzahlEintraegeErlaubt_; }
  void setEingabeAnzahlEintraegeErlaubt(bool value) { eingabeAnzahlEintraegeErlaubt_ = value; }

 private:
  bool eingabeAnzahlEintraegeErlaubt_ = false;
};
