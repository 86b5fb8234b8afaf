#pragma once

#include "DEG_Betrag.h"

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

  KvHBCILayout layout() const override {
    KvHBCILayout l;
    l.add(KvHBCIElement::code(jaehrlichWiederkehrend_ ? QStringLiteral("J") : QStringLiteral("N")))
        .add(KvHBCIElement::code(von_))
        .add(KvHBCIElement::code(bis_))
        .add(anzahl_ ? KvHBCIElement::number(*anzahl_) : KvHBCIElement::empty());
    if (abweichenderBetrag_) {
      for (KvHBCIElement& e : abweichenderBetrag_->layout().elements) {
        l.add(std::move(e));
      }
    }
    return l.trimKeepingAtLeast(1);
  }

 private:
  bool jaehrlichWiederkehrend_;
  std::optional<QString> von_;
  std::optional<QString> bis_;
  std::optional<qint64> anzahl_;
  std::shared_ptr<const DEG_Betrag> abweichenderBetrag_;
};
