/*
 * Pairs an amount text with its currency and returns either as an element when asked by key. Both
 * are optional and can be replaced through setters; no step here parses, rounds or checks them
 * against each other.
 */
#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

#include <optional>

// Amount: the FinTS amount text (decimal comma) ":" currency, both as given.
class DEG_Betrag : public HBCI_Datenelementgruppe {
 public:
  DEG_Betrag(const std::optional<QString>& betrag, const std::optional<QString>& waehrung)
      : betrag_(betrag), waehrung_(waehrung) {}

  const std::optional<QString>& betrag() const { return betrag_; }
  void setBetrag(const std::optional<QString>& betrag) { betrag_ = betrag; }
  const std::optional<QString>& waehrung() const { return waehrung_; }
  void setWaehrung(const std::optional<QString>& waehrung) { waehrung_ = waehrung; }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::betrag();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::Betrag_Wert) return KvHBCIElement::code(betrag_);
    // DEG_Aussetzung passes on keys it does not know, so a foreign key has to end in an empty
    // element here.
    return key == KvHBCIKey::Betrag_Waehrung ? KvHBCIElement::code(waehrung_)
                                             : KvHBCIElement::empty();
  }

 private:
  std::optional<QString> betrag_;
  std::optional<QString> waehrung_;
};
