#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of job HKCSL.
class KvHBCIParameterObjectHKCSL : public KvHBCIParameterObject {
 public:
  using KvHBCIParameterObject::KvHBCIParameterObject;

  // The order's document must accompany the deletion.
  bool sendenDerAuftragsdatenErforderlich() const { return sendenDerAuftragsdatenErforderlich_; }
  void setSendenDerAuftragsdatenErforderlich(bool value) { sendenDerAuftragsdatenErforderlich_ = value; }

 private:
  bool sendenDerAuftragsdatenErforderlich_ = false;
};
