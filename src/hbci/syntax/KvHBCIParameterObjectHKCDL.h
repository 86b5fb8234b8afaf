#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCDL.
class KvHBCIParameterObjectHKCDL : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  // The order's document must accompany the deletion.
  bool sendenDerAuftragsdatenErforderlich() const { return sendenDerAuftragsdatenErforderlich_; }
  void setSendenDerAuftragsdatenErforderlich(bool value) { sendenDerAuftragsdatenErforderlich_ = value; }

  // The deletion may carry a date.
  bool loeschungTerminierbar() const { return loeschungTerminierbar_; }
  void setLoeschungTerminierbar(bool value) { loeschungTerminierbar_ = value; }

 private:
  bool sendenDerAuftragsdatenErforderlich_ = false;
  bool loeschungTerminierbar_ = false;
};
