#include "KvHBCINationalTransfer.h"

#include "DEG_Betrag.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Verwendungszweck.h"
#include "KvDTAUSConversion.h"
#include "KvHBCILayout.h"
#include "KvHBCIDomesticTransferValues.h"

KvHBCINationalTransfer::KvHBCINationalTransfer(
    const KvHBCIDomesticTransferValues& v,
    std::shared_ptr<const DEG_KTV_Kontoverbindung> ktvAuftraggeber,
    std::shared_ptr<const DEG_KTO_Kontoverbindung> ktoAuftraggeber)
    : ktvAuftraggeber_(std::move(ktvAuftraggeber)),
      ktoAuftraggeber_(std::move(ktoAuftraggeber)),
      empfaenger1_(KvDTAUSConversion::stringToDTAUS(v.empfaengerName1.value_or(QString()))),
      empfaenger2_(KvDTAUSConversion::stringToDTAUS(v.empfaengerName2.value_or(QString()))),
      betrag_(std::make_shared<DEG_Betrag>(v.betrag, v.waehrung)),
      textSchluessel_(v.textschluessel.value_or(QString())),
      verwendungszweck_(std::make_shared<DEG_Verwendungszweck>(v.verwendungszweckArray)) {
  const auto bank = std::make_shared<DEG_Kreditinstitutskennung>(
      v.empfaengerLandeskennung.value_or(0), v.empfaengerBLZ.value_or(QString()));
  ktvEmpfaenger_ =
      std::make_shared<DEG_KTV_Kontoverbindung>(v.empfaengerKontonummer, QString(), bank);
  ktoEmpfaenger_ = std::make_shared<DEG_KTO_Kontoverbindung>(v.empfaengerKontonummer, bank);
}

KvHBCINationalTransfer::~KvHBCINationalTransfer() = default;

void KvHBCINationalTransfer::appendTo(KvHBCILayout& l, bool withSubAccountFeature) const {
  if (withSubAccountFeature) {
    l.add(KvHBCIElement::group(ktvAuftraggeber_)).add(KvHBCIElement::group(ktvEmpfaenger_));
  } else {
    l.add(KvHBCIElement::group(ktoAuftraggeber_)).add(KvHBCIElement::group(ktoEmpfaenger_));
  }
  l.add(KvHBCIElement::text(empfaenger1_))
      .add(KvHBCIElement::text(empfaenger2_))
      .add(KvHBCIElement::group(betrag_))
      .add(KvHBCIElement::code(textSchluessel_))
      .add(KvHBCIElement::code(textErgaenzung_))
      .add(KvHBCIElement::group(verwendungszweck_));
}
