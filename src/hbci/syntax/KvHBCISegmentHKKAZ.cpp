/*
 * Builds the request for account statements and supplies its elements by key. The constructor
 * turns the job values into the strings to be written, so value() merely looks them up. An option
 * that was not given stays an empty string. To fetch the next part of a list, a new segment is
 * made with the continuation reference.
 */
#include "KvHBCISegmentHKKAZ.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIHelper.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  // A missing or invalid date leaves vonDatum_ empty, so no start is requested.
  if (jobValues.minDatum && jobValues.minDatum->isValid()) {
    QDateTime from = *jobValues.minDatum;
    const auto* parameters =
        dynamic_cast<const KvHBCIParameterObjectHKKAZ*>(jobValues.jobParameters.get());
    if (parameters && parameters->speicherzeitraum()) {
      // The storage period is counted in days of 86400 seconds back from now. With 90 days and now
      // at 30 June 12:00 UTC, the oldest moment is 1 April 12:00: a start of 1 March becomes 1
      // April, while 1 May stays.
      const QDateTime oldestKept = now.addSecs(-*parameters->speicherzeitraum() * 86400);
      if (from <= oldestKept) {
        from = oldestKept;
      }
    }
    vonDatum_ = KvHBCIHelper::hbciDateStringFromDate(from);
  }
  // The end date is taken as given; it is neither held to the storage period nor compared with the
  // start.
  if (jobValues.maxDatum && jobValues.maxDatum->isValid()) {
    bisDatum_ = KvHBCIHelper::hbciDateStringFromDate(*jobValues.maxDatum);
  }
  // A limit that is set is written even when it is 0, whereas HKSAL leaves out limits below 1.
  if (jobValues.maximaleAnzahlEintraege) {
    maxEntries_ = QString::number(*jobValues.maximaleAnzahlEintraege);
  }
}

KvHBCISegmentHKKAZ::~KvHBCISegmentHKKAZ() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKKAZ::declaration() const {
  return &KvHBCIDeclarations::hkkaz();
}

KvHBCIElement KvHBCISegmentHKKAZ::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_);
  if (key == Key::Auftrag_KontoverbindungKTO_Dict) return KvHBCIElement::group(kto_);
  if (key == Key::Liste_AlleKonten) return KvHBCIElement::code(alleKonten_);
  if (key == Key::Liste_Kontowaehrung) return KvHBCIElement::code(waehrung_);
  if (key == Key::Liste_VonDatum) return KvHBCIElement::code(vonDatum_);
  if (key == Key::Liste_BisDatum) return KvHBCIElement::code(bisDatum_);
  if (key == Key::Liste_MaximaleAnzahlEintraege) return KvHBCIElement::code(maxEntries_);
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  return KvHBCIElement::empty();
}
