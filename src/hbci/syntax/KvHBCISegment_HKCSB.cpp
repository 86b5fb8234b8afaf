#include "KvHBCISegment_HKCSB.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCIParameterObjectHKCSB.h"
#include "KvHBCI_HKCSB_JobValues.h"

std::shared_ptr<KvHBCISegment_HKCSB> KvHBCISegment_HKCSB::create(
    quint32 version, const KvHBCI_HKCSB_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate,
    const std::optional<QString>& aufsetzpunkt) {
  auto segment = std::make_shared<KvHBCISegment_HKCSB>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  segment->formats_ = KvHBCISepaOrder::supportedCreditTransferFormats(sepaDatenformate);
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCSB*>(jobValues.jobParameters.get());
  if (parameters && parameters->zeitraumMoeglich()) {
    segment->vonDatum_ = jobValues.vonDatum.value_or(QString());
    segment->bisDatum_ = jobValues.bisDatum.value_or(QString());
  }
  if (parameters && parameters->eingabeAnzahlEintraegeErlaubt() &&
      jobValues.maximaleAnzahlEintraege) {
    segment->maximaleAnzahlEintraege_ = QString::number(*jobValues.maximaleAnzahlEintraege);
  }
  segment->aufsetzpunkt_ = aufsetzpunkt.value_or(QString());
  return segment;
}

KvHBCISegment_HKCSB::~KvHBCISegment_HKCSB() = default;

std::optional<KvHBCILayout> KvHBCISegment_HKCSB::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  l.add(KvHBCIElement::code(formats_))
      .add(KvHBCIElement::code(vonDatum_))
      .add(KvHBCIElement::code(bisDatum_))
      .add(KvHBCIElement::code(maximaleAnzahlEintraege_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(1);
  return l;
}
