#include "KvHBCISegmentHKTAN.h"

#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_ParameterChallengeKlasse.h"
#include "KvHBCILayout.h"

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
  if (!auftragsreferenz && (tanProzess == 2 || tanProzess == 3)) {
    return nullptr;
  }
  auto s = std::make_shared<KvHBCISegmentHKTAN>(Token{});
  s->setSegmentVersion(static_cast<quint32>(segmentVersion));
  s->tanProzess_ = tanProzess;
  s->segmentKennung_ = segmentkennung;
  s->ktiAuftraggeber_ = std::move(auftraggeber);
  s->auftragshashwert_ = auftragshash;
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

KvHBCIElement KvHBCISegmentHKTAN::element(Slot slot) const {
  const bool process1 = tanProzess_ == 1;
  switch (slot) {
    case Slot::TanProzess:
      return KvHBCIElement::number(tanProzess_);
    case Slot::SegmentKennung:
      return process1 ? KvHBCIElement::code(segmentKennung_) : KvHBCIElement::empty();
    case Slot::Auftraggeber:
      return process1 ? KvHBCIElement::group(ktiAuftraggeber_) : KvHBCIElement::empty();
    case Slot::Auftragshash:
      return process1 && auftragshashwert_ ? KvHBCIElement::binary(*auftragshashwert_)
                                           : KvHBCIElement::empty();
    case Slot::Auftragsreferenz:
      // Versions 1-4 carry it only outside processes 1 and 4; version 5 whenever it is set.
      if (segmentVersion() <= 4 && (tanProzess_ == 1 || tanProzess_ == 4)) {
        return KvHBCIElement::empty();
      }
      return KvHBCIElement::text(auftragsreferenz_);
    case Slot::Tanlistennummer:
      return KvHBCIElement::code(tanlistennummer_);
    case Slot::WeitereTANfolgt:
      return process1 || tanProzess_ == 2
                 ? KvHBCIElement::code(weitereTANfolgt_.value_or(QStringLiteral("N")))
                 : KvHBCIElement::empty();
    case Slot::AuftragStornieren:
      return KvHBCIElement::code(auftragStornieren_);
    case Slot::SmsAbbuchungskonto:
      return KvHBCIElement::group(smsAbbuchungskonto_);
    case Slot::ChallengeKlasse:
      return process1 ? KvHBCIElement::code(challengeKlasse_) : KvHBCIElement::empty();
    case Slot::ParameterChallenge:
      return process1 ? KvHBCIElement::group(pck_) : KvHBCIElement::empty();
    case Slot::TanMedium:
      return KvHBCIElement::text(bezeichnungDesTANMediums_);
  }
  return KvHBCIElement::empty();
}

std::optional<KvHBCILayout> KvHBCISegmentHKTAN::layout() const {
  using S = Slot;
  // The elements of each version in wire order (version 0: the TAN process alone, for any
  // version not listed). Fixed tables: the layout is built on every write.
  struct VersionSlots {
    int count;
    Slot order[12];
  };
  static constexpr VersionSlots kLayouts[] = {
      {1, {S::TanProzess}},
      {5,
       {S::TanProzess, S::Auftragshash, S::Auftragsreferenz, S::Tanlistennummer,
        S::WeitereTANfolgt}},
      {8,
       {S::TanProzess, S::Auftragshash, S::Auftragsreferenz, S::Tanlistennummer, S::WeitereTANfolgt,
        S::AuftragStornieren, S::ChallengeKlasse, S::ParameterChallenge}},
      {9,
       {S::TanProzess, S::Auftragshash, S::Auftragsreferenz, S::Tanlistennummer, S::WeitereTANfolgt,
        S::AuftragStornieren, S::ChallengeKlasse, S::ParameterChallenge, S::TanMedium}},
      {10,
       {S::TanProzess, S::Auftragshash, S::Auftragsreferenz, S::Tanlistennummer, S::WeitereTANfolgt,
        S::AuftragStornieren, S::SmsAbbuchungskonto, S::ChallengeKlasse, S::ParameterChallenge,
        S::TanMedium}},
      {12,
       {S::TanProzess, S::SegmentKennung, S::Auftraggeber, S::Auftragshash, S::Auftragsreferenz,
        S::Tanlistennummer, S::WeitereTANfolgt, S::AuftragStornieren, S::SmsAbbuchungskonto,
        S::ChallengeKlasse, S::ParameterChallenge, S::TanMedium}},
  };
  const quint32 version = segmentVersion();
  const VersionSlots& chosen = kLayouts[version >= 1 && version <= 5 ? version : 0];
  KvHBCILayout l;
  for (int i = 0; i < chosen.count; ++i) {
    l.add(element(chosen.order[i]));
  }
  return l.trimKeepingAtLeast(1);
}
