#include "KvHBCISegmentHKSAL.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKSAL_JobValues.h"

KvHBCISegmentHKSAL::KvHBCISegmentHKSAL(quint32 version, const KvHBCI_HKSAL_JobValues& jobValues,
                                       const KvHBCIUPDAccountObject& updAccount,
                                       const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("HKSAL")),
      alleKonten_(jobValues.alleKonten ? QStringLiteral("J") : QStringLiteral("N")),
      maxEntries_(jobValues.maximaleAnzahlEintraege.value_or(0)),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
  if (version >= 5) {
    ktv_auftraggeber_ = DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount);
  } else {
    kto_auftraggeber_ = DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount);
  }
}

KvHBCISegmentHKSAL::~KvHBCISegmentHKSAL() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKSAL::layout() const {
  KvHBCILayout l;
  if (segmentVersion() >= 5) {
    l.add(KvHBCIElement::group(ktv_auftraggeber_)).add(KvHBCIElement::code(alleKonten_));
  } else {
    l.add(KvHBCIElement::group(kto_auftraggeber_))
        .add(KvHBCIElement::code(alleKonten_))
        .add(KvHBCIElement::code(waehrung_));
  }
  l.add(maxEntries_ >= 1 ? KvHBCIElement::number(maxEntries_) : KvHBCIElement::empty())
      .add(KvHBCIElement::text(aufsetzpunkt_));
  return l.trimKeepingAtLeast(2);
}
