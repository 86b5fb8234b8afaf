#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

#include <optional>

// User-defined signature of PIN/TAN: the PIN and, once entered, the TAN. Both are escaped when
// written and shown in logs as one "*" per character.
class DEG_BenutzerdefinierteSignatur : public HBCI_Datenelementgruppe {
 public:
  DEG_BenutzerdefinierteSignatur(const std::optional<QString>& pin,
                                 const std::optional<QString>& tan)
      : PIN_(pin.value_or(QString())), TAN_(tan) {}

  const std::optional<QString>& TAN() const { return TAN_; }
  void setTAN(const std::optional<QString>& tan) { TAN_ = tan; }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::benutzerdefinierteSignatur();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::BenutzerdefinierteSignatur_PIN) {
      return KvHBCIElement::secret(PIN_);
    }
    return key == KvHBCIKey::BenutzerdefinierteSignatur_TAN ? KvHBCIElement::secret(TAN_)
                                                            : KvHBCIElement::empty();
  }

 private:
  QString PIN_;
  std::optional<QString> TAN_;
};
