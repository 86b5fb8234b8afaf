#include "HKTUL_TerminierteUeberweisungLoeschen.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKTUL_JobValues.h"

HKTUL_TerminierteUeberweisungLoeschen::HKTUL_TerminierteUeberweisungLoeschen(
    quint32 version, const KvHBCI_HKTUL_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKTUL")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      ausfuehrungsdatum_(jobValues.ausfuehrungsdatum.value_or(QString())),
      auftragsidentifikation_(jobValues.auftragsidentifikation.value_or(QString())) {
  setSegmentVersion(version);
}

HKTUL_TerminierteUeberweisungLoeschen::~HKTUL_TerminierteUeberweisungLoeschen() = default;

const KvHBCISegmentDeclaration* HKTUL_TerminierteUeberweisungLoeschen::declaration() const {
  return &KvHBCIDeclarations::hktul();
}

KvHBCIElement HKTUL_TerminierteUeberweisungLoeschen::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfuehrungsdatum_);
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  return transfer_.value(key);
}
