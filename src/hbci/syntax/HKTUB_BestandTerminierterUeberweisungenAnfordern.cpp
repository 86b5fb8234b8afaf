#include "HKTUB_BestandTerminierterUeberweisungenAnfordern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKTUB_JobValues.h"

HKTUB_BestandTerminierterUeberweisungenAnfordern::HKTUB_BestandTerminierterUeberweisungenAnfordern(
    quint32 version, const KvHBCI_HKTUB_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKTUB")),
      ktv_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kto_(DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      vonDatum_(jobValues.vonDatum.value_or(QString())),
      bisDatum_(jobValues.bisDatum.value_or(QString())),
      maxEntries_(jobValues.maximaleAnzahlEintraege
                      ? QString::number(*jobValues.maximaleAnzahlEintraege)
                      : QString()),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
}

HKTUB_BestandTerminierterUeberweisungenAnfordern::
    ~HKTUB_BestandTerminierterUeberweisungenAnfordern() = default;

const KvHBCISegmentDeclaration* HKTUB_BestandTerminierterUeberweisungenAnfordern::declaration()
    const {
  return &KvHBCIDeclarations::hktub();
}

KvHBCIElement HKTUB_BestandTerminierterUeberweisungenAnfordern::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_);
  if (key == Key::Auftrag_KontoverbindungKTO_Dict) return KvHBCIElement::group(kto_);
  if (key == Key::Liste_VonDatum) return KvHBCIElement::code(vonDatum_);
  if (key == Key::Liste_BisDatum) return KvHBCIElement::code(bisDatum_);
  if (key == Key::Liste_MaximaleAnzahlEintraege) return KvHBCIElement::code(maxEntries_);
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  return KvHBCIElement::empty();
}
