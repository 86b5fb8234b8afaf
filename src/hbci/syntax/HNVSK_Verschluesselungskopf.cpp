/*
 * Builds the encryption head from the protocol version and the security method, then hands it out
 * element by element. The constructor creates all the groups; declaration() names the layout and
 * value() answers for each key of it. Afterwards only the algorithm group can change, through
 * setCryptedKey(), so an encrypted message key has to be set before the segment is written.
 */
#include "HNVSK_Verschluesselungskopf.h"

#include "DEG_Schluesselname.h"
#include "DEG_SicherheitsDatumUhrzeit.h"
#include "DEG_Sicherheitsidentifikation.h"
#include "DEG_Sicherheitsprofil.h"
#include "DEG_Verschluesselungsalgorithmus.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

// `kik` is taken by value and moved into the key name in exactly one of the two branches below, so
// it must not be used after them.
HNVSK_Verschluesselungskopf::HNVSK_Verschluesselungskopf(
    qint64 hbciVersion, const KvHBCISecurityProfile& profile, const KvHBCIKeyObject* key,
    const std::optional<QByteArray>& cid, const std::optional<QString>& clientSystemID,
    std::shared_ptr<const DEG_Kreditinstitutskennung> kik, const QString& benutzerkennung)
    : KvHBCISegment(QStringLiteral("HNVSK")),
      sicherheitsprofil_(hbciVersion == 300 ? std::make_shared<DEG_Sicherheitsprofil>(profile)
                                            : nullptr),
      sicherheitsidentifikation_(
          std::make_shared<DEG_Sicherheitsidentifikation>(cid, clientSystemID)),
      sicherheitsdatumuhrzeit_(std::make_shared<DEG_SicherheitsDatumUhrzeit>()),
      hbci_version_(static_cast<quint32>(hbciVersion)) {
  setSegmentNumber(998);
  // The same test as for the profile group above: version 3 has the group, version 2 a null one.
  // Any protocol version but 300 counts as the older layout.
  setSegmentVersion(hbciVersion == 300 ? 3 : 2);
  if (profile.method() == KvHBCISecurityProfile::kMethodDDV) {
    sicherheitsfunktion_ = 4;
    verschluesselungsalgorithmus_ =
        std::make_shared<DEG_Verschluesselungsalgorithmus>(key, profile);
    schluesselname_ = std::make_shared<DEG_Schluesselname>(std::move(kik), benutzerkennung, key);
  } else {
    // `key` plays no part on this path; the fixed "V" is passed in its place.
    sicherheitsfunktion_ = 998;
    verschluesselungsalgorithmus_ = std::make_shared<DEG_Verschluesselungsalgorithmus>();
    schluesselname_ =
        std::make_shared<DEG_Schluesselname>(std::move(kik), benutzerkennung, QStringLiteral("V"));
  }
}

HNVSK_Verschluesselungskopf::~HNVSK_Verschluesselungskopf() = default;

// Both constructor branches create the algorithm group, so the pointer is set here. It is the one
// group held as non-const, because this call changes it in place.
void HNVSK_Verschluesselungskopf::setCryptedKey(const QByteArray& key) {
  verschluesselungsalgorithmus_->setKey(key);
}

const KvHBCISegmentDeclaration* HNVSK_Verschluesselungskopf::declaration() const {
  return &KvHBCIDeclarations::hnvsk();
}

KvHBCIElement HNVSK_Verschluesselungskopf::value(const char* key) const {
  namespace Key = KvHBCIKey;
  // Null unless the protocol version is 300.
  if (key == Key::HNVSK_SicherheitsprofilDict) return KvHBCIElement::group(sicherheitsprofil_);
  if (key == Key::HNVSK_Sicherheitsfunktion) return KvHBCIElement::number(sicherheitsfunktion_);
  if (key == Key::HNVSK_RolleSicherheitslieferanten) {
    return KvHBCIElement::number(rolle_des_sicherheitslieferanten_);
  }
  if (key == Key::HNVSK_SicherheitsidentifikationDict) {
    return KvHBCIElement::group(sicherheitsidentifikation_);
  }
  if (key == Key::HNVSK_SicherheitsDatumUhrzeitDict) {
    return KvHBCIElement::group(sicherheitsdatumuhrzeit_);
  }
  if (key == Key::HNVSK_VerschluesselungsAlgoDict) {
    return KvHBCIElement::group(verschluesselungsalgorithmus_);
  }
  if (key == Key::HNVSK_SchluesselnameDict) return KvHBCIElement::group(schluesselname_);
  if (key == Key::HNVSK_Komprimierungsfunktion) {
    return KvHBCIElement::number(komprimierungsfunktion_);
  }
  // No certificate is sent: not even its separator.
  return KvHBCIElement::omitted();
}
