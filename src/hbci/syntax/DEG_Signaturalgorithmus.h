#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCILayout.h"

// Signature algorithm: 6:10:16 for PIN/TAN; DDV sets 6:1:999.
class DEG_Signaturalgorithmus : public HBCI_Datenelementgruppe {
 public:
  // The signing key is not used by the PIN/TAN and DDV forms.
  explicit DEG_Signaturalgorithmus(const KvHBCIKeyObject* /*signKey*/ = nullptr) {}

  void setSignaturalgorithmus(qint64 value) { signaturalgorithmus_ = value; }
  void setOperationsmodus(qint64 value) { operationsmodus_ = value; }

  KvHBCILayout layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::number(6))
        .add(KvHBCIElement::number(signaturalgorithmus_))
        .add(KvHBCIElement::number(operationsmodus_));
  }

 private:
  qint64 signaturalgorithmus_ = 10;
  qint64 operationsmodus_ = 16;
};
