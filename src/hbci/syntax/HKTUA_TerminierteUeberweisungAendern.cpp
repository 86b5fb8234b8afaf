/*
 * Builds the segment that changes a scheduled transfer. It adds an execution date and an order
 * identification to the common transfer elements and, unlike the standing order segments, has no
 * schedule group. Its own two keys are answered first, the others by the transfer.
 */
#include "HKTUA_TerminierteUeberweisungAendern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKTUA_JobValues.h"

// A missing date or identification is stored as an empty string. Unlike HKDAN, no job parameters
// are consulted here.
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

const KvHBCISegmentDeclaration* HKTUA_TerminierteUeberweisungAendern::declaration() const {
  return &KvHBCIDeclarations::hktua();
}

KvHBCIElement HKTUA_TerminierteUeberweisungAendern::value(const char* key) const {
  // The date is handed over whenever its key is asked for, even when it is empty.
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfuehrungsdatum_);
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  return transfer_.value(key);
}
