#include "HKTUE_TerminierteUeberweisungEinreichen.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKTUE_JobValues.h"

HKTUE_TerminierteUeberweisungEinreichen::HKTUE_TerminierteUeberweisungEinreichen(
    quint32 version, const KvHBCI_HKTUE_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKTUE")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      ausfuehrungsdatum_(jobValues.ausfuehrungsdatum.value_or(QString())) {
  setSegmentVersion(version);
}

HKTUE_TerminierteUeberweisungEinreichen::~HKTUE_TerminierteUeberweisungEinreichen() = default;

const KvHBCISegmentDeclaration* HKTUE_TerminierteUeberweisungEinreichen::declaration() const {
  return &KvHBCIDeclarations::hktue();
}

KvHBCIElement HKTUE_TerminierteUeberweisungEinreichen::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfuehrungsdatum_);
  return transfer_.value(key);
}
