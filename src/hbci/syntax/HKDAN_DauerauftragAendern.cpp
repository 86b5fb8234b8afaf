/*
 * Builds the segment that changes a standing order. Transfer, schedule and order identification
 * come from the job values, while the bank's job parameters decide whether the execution date goes
 * out. That decision is made once in the constructor and kept for the lookup.
 */
#include "HKDAN_DauerauftragAendern.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCI_HKDAN_JobValues.h"

HKDAN_DauerauftragAendern::HKDAN_DauerauftragAendern(quint32 version,
                                                     const KvHBCI_HKDAN_JobValues& jobValues,
                                                     const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKDAN")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      ausfuehrungsDatum_(jobValues.ausfuehrungsdatum.value_or(QString())),
      auftragsidentifikation_(jobValues.auftragsidentifikation.value_or(QString())),
      details_(std::make_shared<DEG_Dauerauftragdetails>(
          jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
          jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm)) {
  setSegmentVersion(version);
  // The cast yields null when there are no parameters or they are of another job's type; the date
  // then counts as not allowed. A count of 0 gives the same result, a count of 1 or more allows
  // the date.
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKDAN*>(jobValues.jobParameters.get());
  terminierbar_ = parameters && parameters->anzahlTerminierterAenderungen() > 0;
}

HKDAN_DauerauftragAendern::~HKDAN_DauerauftragAendern() = default;

const KvHBCISegmentDeclaration* HKDAN_DauerauftragAendern::declaration() const {
  return &KvHBCIDeclarations::hkdan();
}

KvHBCIElement HKDAN_DauerauftragAendern::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) {
    // The date is dropped even if the job supplied one, but its position stays as an empty
    // element, so the elements after it don't shift.
    return terminierbar_ ? KvHBCIElement::code(ausfuehrungsDatum_) : KvHBCIElement::empty();
  }
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) return KvHBCIElement::group(details_);
  return transfer_.value(key);
}
