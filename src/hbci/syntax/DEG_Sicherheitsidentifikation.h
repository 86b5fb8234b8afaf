#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

#include <optional>

// Security identification details: 1, the chip card's CID (binary, when present) and the
// party's customer system ID (when present). "1:" without either.
class DEG_Sicherheitsidentifikation : public HBCI_Datenelementgruppe {
 public:
  DEG_Sicherheitsidentifikation(const std::optional<QByteArray>& cid,
                                const std::optional<QString>& identifizierungDerPartei)
      : CID_(cid), identifizierung_der_partei_(identifizierungDerPartei) {}

  const std::optional<QByteArray>& CID() const { return CID_; }
  const std::optional<QString>& identifizierung_der_partei() const {
    return identifizierung_der_partei_;
  }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::sicherheitsidentifikation();
  }
  // Without a party's ID not even its separator is written.
  KvHBCIElement value(const char* key) const override {
    namespace Key = KvHBCIKey;
    if (key == Key::DEG_SicherheitsidentifikationBezeichner) {
      return KvHBCIElement::number(bezeichner_fuer_sicherheitspatei_);
    }
    if (key == Key::DEG_SicherheitsidentifikationCID) {
      return CID_ ? KvHBCIElement::binary(*CID_) : KvHBCIElement::empty();
    }
    return key == Key::DEG_SicherheitsidentifikationIdentifizierungDerPartei &&
                   identifizierung_der_partei_
               ? KvHBCIElement::text(*identifizierung_der_partei_)
               : KvHBCIElement::omitted();
  }

 private:
  qint64 bezeichner_fuer_sicherheitspatei_ = 1;
  std::optional<QByteArray> CID_;
  std::optional<QString> identifizierung_der_partei_;  // raw; escaped when written
};
