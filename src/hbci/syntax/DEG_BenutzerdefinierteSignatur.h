#pragma once

#include "HBCI_Datenelementgruppe.h"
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

  KvHBCILayout layout() const override {
    KvHBCILayout l;
    l.add(KvHBCIElement::secret(PIN_));
    l.add(TAN_ && !TAN_->isEmpty() ? KvHBCIElement::secret(TAN_) : KvHBCIElement::omitted());
    return l;
  }

 private:
  QString PIN_;
  std::optional<QString> TAN_;
};
