#include "HNSHA_Signaturabschluss.h"

#include "DEG_BenutzerdefinierteSignatur.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

HNSHA_Signaturabschluss::HNSHA_Signaturabschluss(
    qint64 hbciVersion, const QString& secControlRef, const std::optional<QByteArray>& signature,
    std::shared_ptr<DEG_BenutzerdefinierteSignatur> customSignature)
    : KvHBCISegment(QStringLiteral("HNSHA")),
      sicherheitskontrollreferenz_(secControlRef),
      validierugsresultat_(signature),
      benutzerDefSig_(std::move(customSignature)) {
  setSegmentVersion(hbciVersion == 300 ? 2 : 1);
}

HNSHA_Signaturabschluss::~HNSHA_Signaturabschluss() = default;

void HNSHA_Signaturabschluss::setTan(const std::optional<kvp::SecureBuffer>& tan) {
  if (benutzerDefSig_) {
    benutzerDefSig_->setTAN(tan);
  }
}

bool HNSHA_Signaturabschluss::revealSecrets(QByteArray& wire) const {
  return !benutzerDefSig_ || benutzerDefSig_->revealSecrets(wire);
}

const KvHBCISegmentDeclaration* HNSHA_Signaturabschluss::declaration() const {
  return &KvHBCIDeclarations::hnsha();
}

KvHBCIElement HNSHA_Signaturabschluss::value(const char* key) const {
  if (key == KvHBCIKey::HNSHA_Sicherheitskontrollreferenz) {
    return KvHBCIElement::text(sicherheitskontrollreferenz_);
  }
  if (key == KvHBCIKey::HNSHA_Validierungsresultat && validierugsresultat_) {
    return KvHBCIElement::binaryHex(*validierugsresultat_);
  }
  if (key == KvHBCIKey::HNSHA_BenutzerdefinierteSignaturDict) {
    // Without a signature not even its separator is written; a signature with an empty PIN is.
    return benutzerDefSig_ ? KvHBCIElement::group(benutzerDefSig_) : KvHBCIElement::omitted();
  }
  return KvHBCIElement::empty();
}
