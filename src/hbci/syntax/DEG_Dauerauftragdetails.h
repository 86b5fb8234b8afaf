#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"

#include <optional>

// Standing-order details: first execution ":" unit ":" interval ":" day, then ":" last execution
// when there is one. A missing number is written 0.
class DEG_Dauerauftragdetails : public HBCI_Datenelementgruppe {
 public:
  DEG_Dauerauftragdetails(const std::optional<QString>& erstmaligeAusfuehrung,
                          const std::optional<QString>& zeiteinheit,
                          const std::optional<qint64>& turnus,
                          const std::optional<qint64>& ausfuehrungstag,
                          const std::optional<QString>& letztmaligeAusfuehrung)
      : erstmalsAusfuhren_(erstmaligeAusfuehrung.value_or(QString())),
        zeiteinheit_(zeiteinheit.value_or(QString())),
        turnus_(turnus),
        ausfuehrungstag_(ausfuehrungstag),
        letztmaligeAusfuehrung_(letztmaligeAusfuehrung.value_or(QString())) {}

  const QString& erstmalsAusfuhren() const { return erstmalsAusfuhren_; }
  const QString& zeiteinheit() const { return zeiteinheit_; }
  const std::optional<qint64>& turnus() const { return turnus_; }
  const std::optional<qint64>& ausfuehrungstag() const { return ausfuehrungstag_; }
  const QString& letztmaligeAusfuehrung() const { return letztmaligeAusfuehrung_; }

  KvHBCILayout layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::code(erstmalsAusfuhren_))
        .add(KvHBCIElement::code(zeiteinheit_))
        .add(KvHBCIElement::number(turnus_.value_or(0)))
        .add(KvHBCIElement::number(ausfuehrungstag_.value_or(0)))
        .add(letztmaligeAusfuehrung_.isEmpty() ? KvHBCIElement::omitted()
                                               : KvHBCIElement::code(letztmaligeAusfuehrung_));
  }

 private:
  QString erstmalsAusfuhren_;
  QString zeiteinheit_;
  std::optional<qint64> turnus_;
  std::optional<qint64> ausfuehrungstag_;
  QString letztmaligeAusfuehrung_;
};
