/*
 * Builds the request that lists an account's scheduled SEPA transfers. create() copies account,
 * formats and continuation reference into the segment, and period and entry limit only where the
 * bank's parameters permit them; value() later turns these members into elements by key. It
 * carries no document and, unlike the order segments, is built even without SEPA formats.
 */
#include "KvHBCISegment_HKCSB.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  // A null or differently typed parameter object gives null here; period and limit then stay
  // empty.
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

const KvHBCISegmentDeclaration* KvHBCISegment_HKCSB::declaration() const {
  return &KvHBCIDeclarations::hkcsb();
}

KvHBCIElement KvHBCISegment_HKCSB::value(const char* key) const {
  namespace Key = KvHBCIKey;
  // Written as a code because the entries are already escaped and the colons joining them must
  // stay separators; text() would escape them a second time.
  if (key == Key::SEPA_UnterstuetztePainMessages) return KvHBCIElement::code(formats_);
  if (key == Key::Liste_VonDatum) return KvHBCIElement::code(vonDatum_);
  if (key == Key::Liste_BisDatum) return KvHBCIElement::code(bisDatum_);
  if (key == Key::Liste_MaximaleAnzahlEintraege) {
    return KvHBCIElement::code(maximaleAnzahlEintraege_);
  }
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  // With a null document only the account key gets a value there; every other key gives an empty
  // element.
  return KvHBCISepaOrder::value(key, kti_, nullptr);
}
