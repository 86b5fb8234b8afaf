#include "HKDAB_DauerauftragsbestandAnfordern.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAB_JobValues.h"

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

std::optional<KvHBCILayout> HKDAB_DauerauftragsbestandAnfordern::layout() const {
  return KvHBCILayout()
      .add(segmentVersion() >= 3 ? KvHBCIElement::group(ktv_) : KvHBCIElement::group(kto_))
      .add(KvHBCIElement::text(auftragsidentifikation_))
      .add(KvHBCIElement::code(maxEntries_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(1);
}
