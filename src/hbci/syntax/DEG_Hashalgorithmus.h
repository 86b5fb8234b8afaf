/*
 * Describes the hash algorithm by answering three keys with fixed numbers; the class has no
 * fields, so its objects all write the same text.
 */
#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

// Hash algorithm: always 1:999:1, without hash value (not even its separator).
class DEG_Hashalgorithmus : public HBCI_Datenelementgruppe {
 public:
  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::hashalgorithmus();
  }
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::DEG_HashalgorithmusVerwendung) return KvHBCIElement::number(1);
    if (key == Key::DEG_HashalgorithmusKodiert) return KvHBCIElement::number(999);
    // Any other key is omitted rather than empty, since an empty element could add a colon after
    // the last 1.
    return key == Key::DEG_HashalgorithmusParameterBezeichner ? KvHBCIElement::number(1)
                                                              : KvHBCIElement::omitted();
  }
};
