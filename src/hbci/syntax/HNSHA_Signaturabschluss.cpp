#include "HNSHA_Signaturabschluss.h"

#include "DEG_BenutzerdefinierteSignatur.h"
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

void HNSHA_Signaturabschluss::setTan(const std::optional<QString>& tan) {
  if (benutzerDefSig_) {
    benutzerDefSig_->setTAN(tan);
  }
}

std::optional<KvHBCILayout> HNSHA_Signaturabschluss::layout() const {
  return KvHBCILayout()
      .add(KvHBCIElement::text(sicherheitskontrollreferenz_))
      .add(validierugsresultat_ ? KvHBCIElement::binaryHex(*validierugsresultat_)
                                : KvHBCIElement::empty())
      .add(benutzerDefSig_ ? KvHBCIElement::group(benutzerDefSig_) : KvHBCIElement::omitted());
}
