#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCDN.
class KvHBCIParameterObjectHKCDN : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  // Above 0: changes may carry a date.
  qint64 anzahlTerminierterAenderungen() const { return anzahlTerminierterAenderungen_; }
  void setAnzahlTerminierterAenderungen(qint64 value) { anzahlTerminierterAenderungen_ = value; }

 private:
  qint64 anzahlTerminierterAenderungen_ = 0;
};
