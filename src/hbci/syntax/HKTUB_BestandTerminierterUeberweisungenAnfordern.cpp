#include "HKTUB_BestandTerminierterUeberweisungenAnfordern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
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

std::optional<KvHBCILayout> HKTUB_BestandTerminierterUeberweisungenAnfordern::layout() const {
  return KvHBCILayout()
      .add(segmentVersion() >= 2 ? KvHBCIElement::group(ktv_) : KvHBCIElement::group(kto_))
      .add(KvHBCIElement::code(vonDatum_))
      .add(KvHBCIElement::code(bisDatum_))
      .add(KvHBCIElement::code(maxEntries_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(1);
}
