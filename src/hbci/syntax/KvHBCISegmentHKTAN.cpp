/*
 * Builds the segment that requests or submits a TAN and supplies its elements by key. create()
 * checks the job reference and stores its arguments without regard to the TAN process. The
 * selection comes later in value(), which compares the process, and for the job reference also the
 * segment version, before it hands out a field. An argument that does not suit the process is
 * therefore dropped without an error.
 */
#include "KvHBCISegmentHKTAN.h"

#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_ParameterChallengeKlasse.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"

KvHBCISegmentHKTAN::~KvHBCISegmentHKTAN() = default;

std::shared_ptr<KvHBCISegmentHKTAN> KvHBCISegmentHKTAN::create(
    qint64 /*hbciVersion*/, qint64 segmentVersion, const std::optional<QString>& segmentkennung,
    qint64 tanProzess, std::shared_ptr<const DEG_KTI_KontoverbindungInternational> auftraggeber,
    const std::optional<QByteArray>& auftragshash, const std::optional<QString>& auftragsreferenz,
    const std::optional<QString>& tanlistennummer, const std::optional<QString>& weitereTANfolgt,
    const std::optional<QString>& auftragStornieren,
    std::shared_ptr<const DEG_KTI_KontoverbindungInternational> smsAbbuchungskonto,
    const std::optional<QString>& challengeKlasse,
    std::shared_ptr<const DEG_ParameterChallengeKlasse> parameterChallengeKlasse,
    const std::optional<QString>& bezeichnungDesTANMediums) {
  // Processes 2 and 3 refer to an order already submitted, so they need its reference. Only a
  // missing one is refused; an empty string passes.
  if (!auftragsreferenz && (tanProzess == 2 || tanProzess == 3)) {
    return nullptr;
  }
  auto s = std::make_shared<KvHBCISegmentHKTAN>(Token{});
  s->setSegmentVersion(static_cast<quint32>(segmentVersion));
  s->tanProzess_ = tanProzess;
  s->segmentKennung_ = segmentkennung;
  s->ktiAuftraggeber_ = std::move(auftraggeber);
  s->auftragshashwert_ = auftragshash;
  // After this the optional always holds a string, empty when no reference was given, so testing
  // it for presence no longer tells the two apart.
  s->auftragsreferenz_ = auftragsreferenz.value_or(QString());
  s->tanlistennummer_ = tanlistennummer;
  s->weitereTANfolgt_ = weitereTANfolgt;
  s->auftragStornieren_ = auftragStornieren;
  s->smsAbbuchungskonto_ = std::move(smsAbbuchungskonto);
  s->challengeKlasse_ = challengeKlasse;
  s->pck_ = std::move(parameterChallengeKlasse);
  s->bezeichnungDesTANMediums_ = bezeichnungDesTANMediums;
  return s;
}

const KvHBCISegmentDeclaration* KvHBCISegmentHKTAN::declaration() const {
  return &KvHBCIDeclarations::hktan();
}

KvHBCIElement KvHBCISegmentHKTAN::value(const char* key) const {
  namespace Key = KvHBCIKey;
  const bool process1 = tanProzess_ == 1;
  if (key == Key::HKTAN_TANProzess) return KvHBCIElement::number(tanProzess_);
  if (key == Key::HKTAN_Segmentkennung) {
    return process1 ? KvHBCIElement::code(segmentKennung_) : KvHBCIElement::empty();
  }
  if (key == Key::HKTAN_KontoverbindungAuftraggeber_Dict) {
    return process1 ? KvHBCIElement::group(ktiAuftraggeber_) : KvHBCIElement::empty();
  }
  if (key == Key::HKTAN_AuftragsHashwert) {
    // The hash needs both process 1 and a value, because binary() is given the dereferenced
    // optional.
    return process1 && auftragshashwert_ ? KvHBCIElement::binary(*auftragshashwert_)
                                         : KvHBCIElement::empty();
  }
  if (key == Key::HKTAN_Auftragsreferenz) {
    // Versions 1-4 carry it only outside processes 1 and 4; version 5 whenever it is set.
    if (segmentVersion() <= 4 && (tanProzess_ == 1 || tanProzess_ == 4)) {
      return KvHBCIElement::empty();
    }
    return KvHBCIElement::text(auftragsreferenz_);
  }
  if (key == Key::HKTAN_TANListennummer) return KvHBCIElement::code(tanlistennummer_);
  if (key == Key::HKTAN_WeitereTANFolgt) {
    // Processes 1 and 2 get an explicit "N" when the caller said nothing; in the others even a
    // given value is left out.
    return process1 || tanProzess_ == 2
               ? KvHBCIElement::code(weitereTANfolgt_.value_or(QStringLiteral("N")))
               : KvHBCIElement::empty();
  }
  if (key == Key::HKTAN_AuftragStornieren) return KvHBCIElement::code(auftragStornieren_);
  if (key == Key::HKTAN_SMSAbbuchungskonto_Dict) return KvHBCIElement::group(smsAbbuchungskonto_);
  if (key == Key::HKTAN_ChallengeKlasse) {
    return process1 ? KvHBCIElement::code(challengeKlasse_) : KvHBCIElement::empty();
  }
  if (key == Key::HKTAN_ParameterChallengeKlasse_Dict) {
    return process1 ? KvHBCIElement::group(pck_) : KvHBCIElement::empty();
  }
  // Like the TAN list number, the cancel flag and the SMS account, the medium name is handed out
  // whatever the process.
  if (key == Key::HKTAN_BezeichnungDesTANMediums) {
    return KvHBCIElement::text(bezeichnungDesTANMediums_);
  }
  return KvHBCIElement::empty();
}
