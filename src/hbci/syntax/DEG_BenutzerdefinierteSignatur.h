#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"
#include "KvHBCIWireWriter.h"
#include "SecureBuffer.h"

#include <optional>

// User-defined signature of PIN/TAN: the PIN and, once entered, the TAN, held masked. The wire
// data carries their placeholders (`revealSecrets` puts them into the bytes sent); logs mask them.
class DEG_BenutzerdefinierteSignatur : public HBCI_Datenelementgruppe {
 public:
  DEG_BenutzerdefinierteSignatur(const std::optional<kvp::SecureBuffer>& pin,
                                 const std::optional<kvp::SecureBuffer>& tan)
      : PIN_(std::make_shared<const kvp::SecureBuffer>(pin.value_or(kvp::SecureBuffer()))) {
    setTAN(tan);
  }

  bool hasTAN() const { return TAN_ != nullptr; }
  void setTAN(const std::optional<kvp::SecureBuffer>& tan) {
    TAN_ = tan ? std::make_shared<const kvp::SecureBuffer>(*tan) : nullptr;
  }
  // Writes PIN and TAN over their placeholders in `wire`; false when one is missing there.
  bool revealSecrets(QByteArray& wire) const {
    bool ok =
        PIN_->isEmpty() || KvHBCIWireWriter::revealSecret(wire, KvHBCIWireWriter::kPinMark, *PIN_);
    if (TAN_ && !TAN_->isEmpty())
      ok = KvHBCIWireWriter::revealSecret(wire, KvHBCIWireWriter::kTanMark, *TAN_) && ok;
    return ok;
  }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::benutzerdefinierteSignatur();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::BenutzerdefinierteSignatur_PIN) {
      return KvHBCIElement::secret(PIN_, KvHBCIWireWriter::kPinMark);
    }
    return key == KvHBCIKey::BenutzerdefinierteSignatur_TAN
               ? KvHBCIElement::secret(TAN_, KvHBCIWireWriter::kTanMark)
               : KvHBCIElement::empty();
  }

 private:
  std::shared_ptr<const kvp::SecureBuffer> PIN_;
  std::shared_ptr<const kvp::SecureBuffer> TAN_;
};
