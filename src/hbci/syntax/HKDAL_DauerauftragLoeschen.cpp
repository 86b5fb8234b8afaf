#include "HKDAL_DauerauftragLoeschen.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIAccountText.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAL_JobValues.h"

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

std::optional<KvHBCILayout> HKDAL_DauerauftragLoeschen::layout() const {
  KvHBCILayout l;
  transfer_.appendTo(l, segmentVersion() >= 3);
  l.add(KvHBCIElement::code(ausfuehrungsdatum_))
      .add(KvHBCIElement::text(auftragsidentifikation_))
      .add(KvHBCIElement::group(details_));
  return l;
}
