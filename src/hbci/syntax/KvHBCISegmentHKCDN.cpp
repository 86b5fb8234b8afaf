#include "KvHBCISegmentHKCDN.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCI_HKCDN_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDN> KvHBCISegmentHKCDN::create(
    quint32 version, const KvHBCI_HKCDN_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCDN>(Token{});
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  segment->dauerauftragdetails_ = std::make_shared<DEG_Dauerauftragdetails>(
      jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
      jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm);
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCDN*>(jobValues.jobParameters.get());
  if (parameters && parameters->anzahlTerminierterAenderungen() > 0) {
    segment->ausfuehrungsdatum_ = jobValues.ausfuehrungsdatum.value_or(QString());
  }
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  return segment;
}

KvHBCISegmentHKCDN::~KvHBCISegmentHKCDN() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCDN::layout() const {
  KvHBCILayout l = KvHBCISepaOrder::orderLayout(kti_, sepaPainMessage().get());
  l.add(KvHBCIElement::code(ausfuehrungsdatum_))
      .add(KvHBCIElement::text(auftragsidentifikation_))
      .add(KvHBCIElement::group(dauerauftragdetails_))
      .trimKeepingAtLeast(1);
  return l;
}
