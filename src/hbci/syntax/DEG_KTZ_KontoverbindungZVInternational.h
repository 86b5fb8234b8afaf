/*
 * Carries one account connection of the SEPA account answer, created with defaults and then filled
 * through setters. Each text setter cleans its input before storing it, so value() can hand out
 * the fields as they are. No field depends on another when it is written.
 */
#pragma once

#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIElement.h"

#include <memory>
#include <optional>

// Account connection of the SEPA account answer: J/N ":" IBAN ":" BIC ":" account ":"
// sub-account ":" country ":" bank code; a new group writes "N:::00000000::".
class DEG_KTZ_KontoverbindungZVInternational : public HBCI_Datenelementgruppe {
 public:
  DEG_KTZ_KontoverbindungZVInternational() = default;

  bool isSEPA() const { return kontoverbindungSEPA_; }
  void setKontoverbindungSEPA(bool sepa) { kontoverbindungSEPA_ = sepa; }
  const std::optional<QString>& IBAN() const { return IBAN_; }
  void setIBAN(const std::optional<QString>& v) { IBAN_ = clean(v); }
  const std::optional<QString>& BIC() const { return BIC_; }
  void setBIC(const std::optional<QString>& v) { BIC_ = clean(v); }
  const std::optional<QString>& kontoDepotNummer() const { return kontoDepotNummer_; }
  // Passing no value also clears the default zeros, so the account is then missing rather than
  // "00000000".
  void setKontoDepotNummer(const std::optional<QString>& v) { kontoDepotNummer_ = clean(v); }
  const std::optional<QString>& unterkontomerkmal() const { return unterkontomerkmal_; }
  void setUnterkontomerkmal(const std::optional<QString>& v) { unterkontomerkmal_ = clean(v); }
  const std::shared_ptr<const DEG_Kreditinstitutskennung>& kreditinstitutskennung() const {
    return kik_;
  }
  void setKreditinstitutskennung(std::shared_ptr<const DEG_Kreditinstitutskennung> kik) {
    kik_ = std::move(kik);
  }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::kontoverbindungZVInternational();
  }
  // Without a bank identification its place is one empty element.
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::KTZ_KontoverbindungSEPA) {
      return KvHBCIElement::code(kontoverbindungSEPA_ ? QStringLiteral("J") : QStringLiteral("N"));
    }
    // The keys are shared with DEG_KTI_KontoverbindungInternational, but that class drops an IBAN
    // without BIC, while here it is still written.
    if (key == Key::KTI_IBAN) return KvHBCIElement::code(IBAN_);
    if (key == Key::KTI_BIC) return KvHBCIElement::code(BIC_);
    if (key == Key::KTI_Kontonummer) return KvHBCIElement::code(kontoDepotNummer_);
    if (key == Key::KTI_Unterkontomerkmal) return KvHBCIElement::code(unterkontomerkmal_);
    return key == Key::KTI_Kreditinstitutskennung_Dict ? KvHBCIElement::group(kik_)
                                                       : KvHBCIElement::omitted();
  }

 private:
  // A missing value stays missing instead of becoming an empty text; blanks are removed from a
  // given one, so "DE12 3456" becomes "DE123456".
  static std::optional<QString> clean(const std::optional<QString>& v) {
    return v ? std::optional<QString>(DEG_Kreditinstitutskennung::cleanFromUselessChars(*v))
             : std::nullopt;
  }

  bool kontoverbindungSEPA_ = false;
  std::optional<QString> IBAN_;
  std::optional<QString> BIC_;
  // Filled from the start, which is why an untouched group writes "N:::00000000::": no SEPA, empty
  // IBAN and BIC, the zeros, then one empty place each for the sub-account and the bank.
  std::optional<QString> kontoDepotNummer_ = QStringLiteral("00000000");
  std::optional<QString> unterkontomerkmal_;
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
};
