#include "HNSHK_Signaturkopf.h"

#include "DEG_Hashalgorithmus.h"
#include "DEG_Schluesselname.h"
#include "DEG_SicherheitsDatumUhrzeit.h"
#include "DEG_Sicherheitsidentifikation.h"
#include "DEG_Sicherheitsprofil.h"
#include "DEG_Signaturalgorithmus.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

HNSHK_Signaturkopf::HNSHK_Signaturkopf(
    qint64 hbciVersion, const KvHBCISecurityProfile& profile, const KvHBCIKeyObject* signKey,
    const std::optional<QByteArray>& cid, const QString& secControlRef,
    const std::optional<QString>& identifizierungDerPartei,
    std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung,
    const QString& benutzerkennung)
    : KvHBCISegment(QStringLiteral("HNSHK")),
      sicherheitsprofil_(std::make_shared<DEG_Sicherheitsprofil>(profile)),
      sicherheitskontrollreferenz_(secControlRef),
      sicherheitsidentifikation_(
          std::make_shared<DEG_Sicherheitsidentifikation>(cid, identifizierungDerPartei)),
      sicherheitsdatumuhrzeit_(std::make_shared<DEG_SicherheitsDatumUhrzeit>()),
      hashalgorithmus_(std::make_shared<DEG_Hashalgorithmus>()),
      schluesselname_(std::make_shared<DEG_Schluesselname>(std::move(institutskennung),
                                                           benutzerkennung, QStringLiteral("S"))),
      hbci_version_(static_cast<quint32>(hbciVersion)) {
  setSegmentNumber(2);
  setSegmentVersion(hbciVersion == 300 ? 4 : 3);
  auto algorithm = std::make_shared<DEG_Signaturalgorithmus>(signKey);
  if (profile.method() == KvHBCISecurityProfile::kMethodDDV) {
    sicherheitsfunktion_ = QStringLiteral("2");
    algorithm->setSignaturalgorithmus(1);
    algorithm->setOperationsmodus(999);
  } else {
    sicherheitsfunktion_ = profile.defaultTANmethod();
  }
  signatursalgorithmus_ = std::move(algorithm);
}

HNSHK_Signaturkopf::~HNSHK_Signaturkopf() = default;

const KvHBCISegmentDeclaration* HNSHK_Signaturkopf::declaration() const {
  return &KvHBCIDeclarations::hnshk();
}

KvHBCIElement HNSHK_Signaturkopf::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::HNSHK_SicherheitsprofilDict) return KvHBCIElement::group(sicherheitsprofil_);
  if (key == Key::HNSHK_Sicherheitsfunktion) return KvHBCIElement::code(sicherheitsfunktion_);
  if (key == Key::HNSHK_Sicherheitskontrollreferenz) {
    return KvHBCIElement::text(sicherheitskontrollreferenz_);
  }
  if (key == Key::HNSHK_BereichDerSicherheitsapplikation) {
    return KvHBCIElement::number(bereich_der_sicherheitsapplikation_);
  }
  if (key == Key::HNSHK_RolleSicherheitslieferanten) {
    return KvHBCIElement::number(rolle_des_sicherheitslieferanten_);
  }
  if (key == Key::HNSHK_SicherheitsidentifikationDict) {
    return KvHBCIElement::group(sicherheitsidentifikation_);
  }
  if (key == Key::HNSHK_Sicherheitsreferenznummer) {
    return KvHBCIElement::number(sicherheitsreferenznummer_);
  }
  if (key == Key::HNSHK_SicherheitsDatumUhrzeitDict) {
    return KvHBCIElement::group(sicherheitsdatumuhrzeit_);
  }
  if (key == Key::HNSHK_HashalgorithmusDict) return KvHBCIElement::group(hashalgorithmus_);
  if (key == Key::HNSHK_SignaturalgorithmusDict) {
    return KvHBCIElement::group(signatursalgorithmus_);
  }
  if (key == Key::HNSHK_SchluesselnameDict) return KvHBCIElement::group(schluesselname_);
  // No certificate is sent: not even its separator.
  return KvHBCIElement::omitted();
}
