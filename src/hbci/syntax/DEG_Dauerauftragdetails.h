/*
 * Keeps the schedule of a standing order and returns it element by element as keys are asked for.
 * The constructor sets all fields and there are no setters, so a group keeps its values once made.
 * Missing texts and missing numbers are treated differently, both when stored and when written.
 */
#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

#include <optional>

// Standing-order details: first execution ":" unit ":" interval ":" day, then ":" last execution
// when there is one. A missing number is written 0.
class DEG_Dauerauftragdetails : public HBCI_Datenelementgruppe {
 public:
  // A missing text is stored as an empty string, so the getters cannot tell the two apart; the
  // numbers stay optional, so turnus() and ausfuehrungstag() still show whether one was given.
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

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::dauerauftragdetails();
  }
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::Dauerauftrag_ErstmaligeAusfuehrung) {
      return KvHBCIElement::code(erstmalsAusfuhren_);
    }
    if (key == Key::Dauerauftrag_Zeiteinheit) return KvHBCIElement::code(zeiteinheit_);
    // The 0 is put in only on writing: with first execution F, unit M and no numbers the text is
    // "F:M:0:0".
    if (key == Key::Dauerauftrag_Turnus) return KvHBCIElement::number(turnus_.value_or(0));
    if (key == Key::Dauerauftrag_Ausfuehrungstag) {
      return KvHBCIElement::number(ausfuehrungstag_.value_or(0));
    }
    // An empty last execution fails this test and falls through to the omitted element, so no
    // separator trails the day: "F:M:1:15", not "F:M:1:15:".
    if (key == Key::Dauerauftrag_LetztmaligeAusfuehrung && !letztmaligeAusfuehrung_.isEmpty()) {
      return KvHBCIElement::code(letztmaligeAusfuehrung_);
    }
    return KvHBCIElement::omitted();
  }

 private:
  QString erstmalsAusfuhren_;
  QString zeiteinheit_;
  std::optional<qint64> turnus_;
  std::optional<qint64> ausfuehrungstag_;
  QString letztmaligeAusfuehrung_;
};
