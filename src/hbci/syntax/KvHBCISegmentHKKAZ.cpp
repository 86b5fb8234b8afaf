#include "KvHBCISegmentHKKAZ.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIHelper.h"
#include "KvHBCILayout.h"
#include "KvHBCIParameterObjectHKKAZ.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKKAZ_JobValues.h"

KvHBCISegmentHKKAZ::KvHBCISegmentHKKAZ(quint32 version, const KvHBCI_HKKAZ_JobValues& jobValues,
                                       const KvHBCIUPDAccountObject& updAccount,
                                       const std::optional<QString>& aufsetzpunkt,
                                       const QDateTime& now)
    : KvHBCISegment(QStringLiteral("HKKAZ")),
      ktv_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kto_(DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      alleKonten_(jobValues.alleKonten ? QStringLiteral("J") : QStringLiteral("N")),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
  if (jobValues.minDatum && jobValues.minDatum->isValid()) {
    QDateTime from = *jobValues.minDatum;
    const auto* parameters =
        dynamic_cast<const KvHBCIParameterObjectHKKAZ*>(jobValues.jobParameters.get());
    if (parameters && parameters->speicherzeitraum()) {
      const QDateTime oldestKept = now.addSecs(-*parameters->speicherzeitraum() * 86400);
      if (from <= oldestKept) {
        from = oldestKept;
      }
    }
    vonDatum_ = KvHBCIHelper::hbciDateStringFromDate(from);
  }
  if (jobValues.maxDatum && jobValues.maxDatum->isValid()) {
    bisDatum_ = KvHBCIHelper::hbciDateStringFromDate(*jobValues.maxDatum);
  }
  if (jobValues.maximaleAnzahlEintraege) {
    maxEntries_ = QString::number(*jobValues.maximaleAnzahlEintraege);
  }
}

KvHBCISegmentHKKAZ::~KvHBCISegmentHKKAZ() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKKAZ::layout() const {
  KvHBCILayout l;
  if (segmentVersion() >= 5) {
    l.add(KvHBCIElement::group(ktv_)).add(KvHBCIElement::code(alleKonten_));
  } else {
    l.add(KvHBCIElement::group(kto_)).add(KvHBCIElement::code(waehrung_));
  }
  return l.add(KvHBCIElement::code(vonDatum_))
      .add(KvHBCIElement::code(bisDatum_))
      .add(KvHBCIElement::code(maxEntries_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(2);
}
