/*
 * Describes the signature algorithm as three numbers, starting out in the PIN/TAN form. The values
 * are read when the group is written, so the setters must run before that.
 */
#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIKeys.h"

// Signature algorithm: 6:10:16 for PIN/TAN; DDV sets 6:1:999.
class DEG_Signaturalgorithmus : public HBCI_Datenelementgruppe {
 public:
  // The signing key is not used by the PIN/TAN and DDV forms.
  explicit DEG_Signaturalgorithmus(const KvHBCIKeyObject* /*signKey*/ = nullptr) {}

  void setSignaturalgorithmus(qint64 value) { signaturalgorithmus_ = value; }
  void setOperationsmodus(qint64 value) { operationsmodus_ = value; }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::signaturalgorithmus();
  }
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    // The first element is fixed at 6 and has no setter; a DDV caller changes just the other two,
    // with setSignaturalgorithmus(1) and setOperationsmodus(999).
    if (key == Key::DEG_SignaturalgorithmusVerwendung) return KvHBCIElement::number(6);
    if (key == Key::DEG_SignaturalgorithmusKodiert) {
      return KvHBCIElement::number(signaturalgorithmus_);
    }
    // A key that belongs to none of the three elements is omitted.
    return key == Key::DEG_SignaturalgorithmusOperationsmodusKodiert
               ? KvHBCIElement::number(operationsmodus_)
               : KvHBCIElement::omitted();
  }

 private:
  qint64 signaturalgorithmus_ = 10;
  qint64 operationsmodus_ = 16;
};
