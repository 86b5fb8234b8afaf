/*
 * Builds the segment that asks for the list of standing orders. The constructor turns the job
 * values and the UPD account into ready elements, and value() hands them out as the declaration
 * asks for their keys. Optional inputs become empty strings here, so absent and empty are the same
 * from then on.
 */
#include "HKDAB_DauerauftragsbestandAnfordern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAB_JobValues.h"

// A given limit of 0 is still sent as "0"; without a limit the string stays empty. The account is
// prepared in both its KTV and KTO forms, and the declaration decides by key which is asked for.
HKDAB_DauerauftragsbestandAnfordern::HKDAB_DauerauftragsbestandAnfordern(
    quint32 version, const KvHBCI_HKDAB_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKDAB")),
      ktv_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kto_(DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      auftragsidentifikation_(jobValues.auftragsidentifikation.value_or(QString())),
      maxEntries_(jobValues.maximaleAnzahlEintraege
                      ? QString::number(*jobValues.maximaleAnzahlEintraege)
                      : QString()),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
}

HKDAB_DauerauftragsbestandAnfordern::~HKDAB_DauerauftragsbestandAnfordern() = default;

const KvHBCISegmentDeclaration* HKDAB_DauerauftragsbestandAnfordern::declaration() const {
  return &KvHBCIDeclarations::hkdab();
}

KvHBCIElement HKDAB_DauerauftragsbestandAnfordern::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_);
  if (key == Key::Auftrag_KontoverbindungKTO_Dict) return KvHBCIElement::group(kto_);
  if (key == Key::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == Key::Liste_MaximaleAnzahlEintraege) return KvHBCIElement::code(maxEntries_);
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  // A key not handled above keeps its place as an empty element.
  return KvHBCIElement::empty();
}
