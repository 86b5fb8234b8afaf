#include "HKTUL_TerminierteUeberweisungLoeschen.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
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

std::optional<KvHBCILayout> HKTUL_TerminierteUeberweisungLoeschen::layout() const {
  KvHBCILayout l;
  transfer_.appendTo(l, segmentVersion() >= 2);
  l.add(KvHBCIElement::code(ausfuehrungsdatum_));
  l.add(KvHBCIElement::text(auftragsidentifikation_));
  return l;
}
