#pragma once

#include "DEG_Kreditinstitutskennung.h"

#include <memory>
#include <optional>

class KvHBCIUPDAccountObject;

// International account connection: IBAN ":" BIC (only when both are given), then, when the
// national connection is allowed, account ":" sub-account ":" country ":" bank code (after "::"
// when no IBAN part was written). Empty when neither part is written.
//
// Whether the national part may be written is a process-wide setting (atomic); each group copies
// it when it is made, so a setting changed by another dialog never alters a segment being built.
class DEG_KTI_KontoverbindungInternational : public HBCI_Datenelementgruppe {
 public:
  DEG_KTI_KontoverbindungInternational(
      const std::optional<QString>& iban, const std::optional<QString>& bic,
      const std::optional<QString>& kontonummer, const std::optional<QString>& unterkontomerkmal,
      std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung);

  static void setUseNationaleKontoverbindung(bool allowed);
  static bool useNationaleKontoverbindung();

  static std::shared_ptr<DEG_KTI_KontoverbindungInternational> ktiFromUPDAccount(
      const KvHBCIUPDAccountObject& account);

  const QString& iban() const { return iban_; }
  const QString& bic() const { return bic_; }
  const QString& kontonummer() const { return kontonummer_; }
  const QString& unterkontomerkmal() const { return unterkontomerkmal_; }
  const std::shared_ptr<const DEG_Kreditinstitutskennung>& kreditinstitutskennung() const {
    return kik_;
  }
  bool nationaleKontoverbindungErlaubt() const { return nationalAllowed_; }

  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QString iban_;
  QString bic_;
  QString kontonummer_;
  QString unterkontomerkmal_;
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik_;
  bool nationalAllowed_;
};
