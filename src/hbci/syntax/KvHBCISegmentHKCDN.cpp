/*
 * Builds the segment that changes a standing order and supplies its elements by key. create() lets
 * KvHBCISepaOrder fill in the common order part and adds the schedule, the date of the change and
 * the identification. value() serves those three from its own fields and passes other keys on to
 * KvHBCISepaOrder.
 */
#include "KvHBCISegmentHKCDN.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCI_HKCDN_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDN> KvHBCISegmentHKCDN::create(
    quint32 version, const KvHBCI_HKCDN_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCDN>(Token{});
  // The helper fills both the segment and its kti_ member; when it reports failure the half-built
  // segment is dropped and the caller gets null.
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  // The schedule is put together from the single job values, whereas HKCDL takes a finished
  // details object from its job.
  segment->dauerauftragdetails_ = std::make_shared<DEG_Dauerauftragdetails>(
      jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
      jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm);
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCDN*>(jobValues.jobParameters.get());
  // With a count of 0, or without HKCDN parameters, a date given by the caller is silently left
  // out.
  if (parameters && parameters->anzahlTerminierterAenderungen() > 0) {
    segment->ausfuehrungsdatum_ = jobValues.ausfuehrungsdatum.value_or(QString());
  }
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  return segment;
}

KvHBCISegmentHKCDN::~KvHBCISegmentHKCDN() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCDN::declaration() const {
  return &KvHBCIDeclarations::hkcdn();
}

KvHBCIElement KvHBCISegmentHKCDN::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfuehrungsdatum_);
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) {
    return KvHBCIElement::group(dauerauftragdetails_);
  }
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
