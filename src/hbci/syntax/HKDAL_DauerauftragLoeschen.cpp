/*
 * Builds the segment that deletes a standing order. The order is described in full: the transfer,
 * the schedule group, and the execution date and identification that belong to this segment. The
 * lookup checks its own keys first and leaves the others to the transfer.
 */
#include "HKDAL_DauerauftragLoeschen.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAL_JobValues.h"

// A missing execution date or order identification becomes an empty string, and the segment is
// built all the same; a caller that requires them must check beforehand.
HKDAL_DauerauftragLoeschen::HKDAL_DauerauftragLoeschen(quint32 version,
                                                       const KvHBCI_HKDAL_JobValues& jobValues,
                                                       const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKDAL")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      ausfuehrungsdatum_(jobValues.ausfuehrungsdatum.value_or(QString())),
      auftragsidentifikation_(jobValues.auftragsidentifikation.value_or(QString())),
      details_(std::make_shared<DEG_Dauerauftragdetails>(
          jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
          jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm)) {
  setSegmentVersion(version);
}

HKDAL_DauerauftragLoeschen::~HKDAL_DauerauftragLoeschen() = default;

const KvHBCISegmentDeclaration* HKDAL_DauerauftragLoeschen::declaration() const {
  return &KvHBCIDeclarations::hkdal();
}

KvHBCIElement HKDAL_DauerauftragLoeschen::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfuehrungsdatum_);
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) return KvHBCIElement::group(details_);
  // The transfer decides what an unknown key yields, so an element added to the declaration needs
  // a case here unless the transfer already answers for it.
  return transfer_.value(key);
}
