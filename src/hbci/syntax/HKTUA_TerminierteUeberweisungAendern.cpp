#include "HKTUA_TerminierteUeberweisungAendern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKTUA_JobValues.h"

HKTUA_TerminierteUeberweisungAendern::HKTUA_TerminierteUeberweisungAendern(
    quint32 version, const KvHBCI_HKTUA_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKTUA")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      ausfuehrungsdatum_(jobValues.ausfuehrungsdatum.value_or(QString())),
      auftragsidentifikation_(jobValues.auftragsidentifikation.value_or(QString())) {
  setSegmentVersion(version);
}

HKTUA_TerminierteUeberweisungAendern::~HKTUA_TerminierteUeberweisungAendern() = default;

std::optional<KvHBCILayout> HKTUA_TerminierteUeberweisungAendern::layout() const {
  KvHBCILayout l;
  transfer_.appendTo(l, segmentVersion() >= 3);
  l.add(KvHBCIElement::code(ausfuehrungsdatum_));
  l.add(KvHBCIElement::text(auftragsidentifikation_));
  return l;
}
