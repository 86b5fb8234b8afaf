/*
 * Holds the fields of one suspension and hands them out by key as elements. The amount is a
 * separate DEG_Betrag that answers for its own keys, so its value and currency are written as part
 * of this group.
 */
#pragma once

#include "DEG_Betrag.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

#include <memory>
#include <optional>

// Suspension of a standing order: J/N ":" from ":" to ":" count ":" amount ":" currency, with
// trailing empty elements dropped ("J:F:T").
class DEG_Aussetzung : public HBCI_Datenelementgruppe {
 public:
  DEG_Aussetzung(bool jaehrlichWiederkehrend, const std::optional<QString>& von,
                 const std::optional<QString>& bis, const std::optional<qint64>& anzahl,
                 std::shared_ptr<const DEG_Betrag> abweichenderBetrag)
      : jaehrlichWiederkehrend_(jaehrlichWiederkehrend),
        von_(von),
        bis_(bis),
        anzahl_(anzahl),
        abweichenderBetrag_(std::move(abweichenderBetrag)) {}

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::aussetzung();
  }
  // The different amount gives its own value and currency.
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::Aussetzung_JaehrlichWiederkehrend) {
      return KvHBCIElement::code(jaehrlichWiederkehrend_ ? QStringLiteral("J")
                                                         : QStringLiteral("N"));
    }
    if (key == Key::Aussetzung_Von) return KvHBCIElement::code(von_);
    if (key == Key::Aussetzung_Bis) return KvHBCIElement::code(bis_);
    if (key == Key::Aussetzung_Anzahl) {
      // A missing count is an empty element rather than 0, so it can be dropped at the end.
      return anzahl_ ? KvHBCIElement::number(*anzahl_) : KvHBCIElement::empty();
    }
    // Keys not matched above go unchanged to the amount, which answers any key but its own two
    // with an empty element. A new field therefore needs its own test before this line.
    return abweichenderBetrag_ ? abweichenderBetrag_->value(key) : KvHBCIElement::empty();
  }

 private:
  bool jaehrlichWiederkehrend_;
  std::optional<QString> von_;
  std::optional<QString> bis_;
  std::optional<qint64> anzahl_;
  std::shared_ptr<const DEG_Betrag> abweichenderBetrag_;
};
