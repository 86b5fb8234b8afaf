/*
 * Builds the segment that changes a scheduled SEPA transfer. create() lets KvHBCISepaOrder fill in
 * version, account and document, then adds the execution date and the order identification.
 * value() answers for the identification itself and passes every other key on to KvHBCISepaOrder.
 */
#include "KvHBCISegment_HKCSA.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCSA_JobValues.h"

std::shared_ptr<KvHBCISegment_HKCSA> KvHBCISegment_HKCSA::create(
    quint32 version, const KvHBCI_HKCSA_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegment_HKCSA>(Token{});
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  // Must stay behind the check above: the document exists here because fillOrderSegment() returns
  // true only after setting it.
  if (jobValues.requestedExecutionDate) {
    segment->sepaPainMessage()->setExecutionDate(*jobValues.requestedExecutionDate);
  }
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  return segment;
}

KvHBCISegment_HKCSA::~KvHBCISegment_HKCSA() = default;

const KvHBCISegmentDeclaration* KvHBCISegment_HKCSA::declaration() const {
  return &KvHBCIDeclarations::hkcsa();
}

KvHBCIElement KvHBCISegment_HKCSA::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
