#include "HNSHK_Signaturkopf.h"

#include "DEG_Hashalgorithmus.h"
#include "DEG_Schluesselname.h"
#include "DEG_SicherheitsDatumUhrzeit.h"
#include "DEG_Sicherheitsidentifikation.h"
#include "DEG_Sicherheitsprofil.h"
#include "DEG_Signaturalgorithmus.h"
#include "KvHBCILayout.h"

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

std::optional<KvHBCILayout> HNSHK_Signaturkopf::layout() const {
  return KvHBCILayout()
      .add(hbci_version_ == 300 ? KvHBCIElement::group(sicherheitsprofil_)
                                : KvHBCIElement::omitted())
      .add(KvHBCIElement::code(sicherheitsfunktion_))
      .add(KvHBCIElement::text(sicherheitskontrollreferenz_))
      .add(KvHBCIElement::number(bereich_der_sicherheitsapplikation_))
      .add(KvHBCIElement::number(rolle_des_sicherheitslieferanten_))
      .add(KvHBCIElement::group(sicherheitsidentifikation_))
      .add(KvHBCIElement::number(sicherheitsreferenznummer_))
      .add(KvHBCIElement::group(sicherheitsdatumuhrzeit_))
      .add(KvHBCIElement::group(hashalgorithmus_))
      .add(KvHBCIElement::group(signatursalgorithmus_))
      .add(KvHBCIElement::group(schluesselname_));
}
