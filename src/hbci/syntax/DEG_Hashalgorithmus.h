#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"

// Hash algorithm: always 1:999:1, without hash value.
class DEG_Hashalgorithmus : public HBCI_Datenelementgruppe {
 public:
  KvHBCILayout layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::number(1))
        .add(KvHBCIElement::number(999))
        .add(KvHBCIElement::number(1));
  }
};
