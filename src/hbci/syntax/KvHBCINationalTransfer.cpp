/*
 * Turns the job values of a national transfer into ready-made elements once, in the constructor,
 * and hands them out by key through value(). The recipient's account is built in both the KTV and
 * the KTO form, so a segment can ask for whichever its version declares without this class knowing
 * the version.
 */
#include "KvHBCINationalTransfer.h"

#include "DEG_Betrag.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Verwendungszweck.h"
#include "KvDTAUSConversion.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIDomesticTransferValues.h"

// Missing names and a missing text key become empty texts. The names are converted here, so
// empfaenger1() and the element written show the same converted text.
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
  // One bank identification serves both recipient forms; a missing country becomes 0 and a missing
  // bank code an empty text.
  const auto bank = std::make_shared<DEG_Kreditinstitutskennung>(
      v.empfaengerLandeskennung.value_or(0), v.empfaengerBLZ.value_or(QString()));
  ktvEmpfaenger_ =
      std::make_shared<DEG_KTV_Kontoverbindung>(v.empfaengerKontonummer, QString(), bank);
  ktoEmpfaenger_ = std::make_shared<DEG_KTO_Kontoverbindung>(v.empfaengerKontonummer, bank);
}

KvHBCINationalTransfer::~KvHBCINationalTransfer() = default;

// Keys are compared by address, not by text. The inline constants of KvHBCIKey have one address
// throughout the program, so callers must pass the constant itself; an equal string from elsewhere
// would yield the empty element.
KvHBCIElement KvHBCINationalTransfer::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Ueberweisung_AuftraggeberKTV_Dict) return KvHBCIElement::group(ktvAuftraggeber_);
  if (key == Key::Ueberweisung_EmpfaengerKTV_Dict) return KvHBCIElement::group(ktvEmpfaenger_);
  if (key == Key::Ueberweisung_AuftraggeberKTO_Dict) return KvHBCIElement::group(ktoAuftraggeber_);
  if (key == Key::Ueberweisung_EmpfaengerKTO_Dict) return KvHBCIElement::group(ktoEmpfaenger_);
  if (key == Key::Ueberweisung_NameEmpfaenger1) return KvHBCIElement::text(empfaenger1_);
  if (key == Key::Ueberweisung_NameEmpfaenger2) return KvHBCIElement::text(empfaenger2_);
  if (key == Key::Ueberweisung_Betrag_Dict) return KvHBCIElement::group(betrag_);
  if (key == Key::Ueberweisung_Textschluessel) return KvHBCIElement::code(textSchluessel_);
  // Nothing assigns this text, so the element goes out as an empty code that holds its place
  // between text key and purpose.
  if (key == Key::Ueberweisung_Textschluesselergaenzung) {
    return KvHBCIElement::code(textErgaenzung_);
  }
  if (key == Key::Ueberweisung_Verwendungszweck_Dict) {
    return KvHBCIElement::group(verwendungszweck_);
  }
  return KvHBCIElement::empty();
}
