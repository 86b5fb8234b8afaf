#pragma once

#include "SecureBuffer.h"

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_BenutzerdefinierteSignatur;

// Signature trailer HNSHA (version 1 for 220, 2 for 300): the control reference, the validation
// result (DDV: the card's MAC, as a binary value; empty otherwise) and the user-defined
// signature (PIN/TAN only; not even its separator without one).
class HNSHA_Signaturabschluss : public KvHBCISegment {
 public:
  HNSHA_Signaturabschluss(qint64 hbciVersion, const QString& secControlRef,
                          const std::optional<QByteArray>& signature,
                          std::shared_ptr<DEG_BenutzerdefinierteSignatur> customSignature);
  ~HNSHA_Signaturabschluss() override;

  const std::optional<QByteArray>& signature() const { return validierugsresultat_; }
  void setSignature(const std::optional<QByteArray>& signature) {
    validierugsresultat_ = signature;
  }
  // Sets the TAN of the user-defined signature; nothing without one.
  void setTan(const std::optional<kvp::SecureBuffer>& tan);
  bool revealSecrets(QByteArray& wire) const override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  QString sicherheitskontrollreferenz_;  // raw; escaped when written
  std::optional<QByteArray> validierugsresultat_;
  std::shared_ptr<DEG_BenutzerdefinierteSignatur> benutzerDefSig_;
};
