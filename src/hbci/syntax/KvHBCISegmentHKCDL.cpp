/*
 * Builds the segment that deletes a standing order and supplies its elements by key. create()
 * stores the account, order document, identification and details, and reads the bank's parameters
 * to decide whether the document and the deletion date take part. value() answers for the date,
 * identification and details itself and leaves other keys to KvHBCISepaOrder.
 */
#include "KvHBCISegmentHKCDL.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCIParameterObjectHKCDL.h"
#include "KvHBCI_HKCDL_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDL> KvHBCISegmentHKCDL::create(
    quint32 version, const KvHBCI_HKCDL_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCDL>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  // A missing list and an empty one are refused alike; the names in the list are not looked at
  // here.
  if (!sepaDatenformate || sepaDatenformate->isEmpty()) {
    return nullptr;
  }
  segment->setSepaPainMessage(jobValues.sepaPainMessage);
  // The cast gives null when the job has no parameters or those of another type; then neither
  // document nor date is sent.
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCDL*>(jobValues.jobParameters.get());
  segment->sendDocument_ = parameters && parameters->sendenDerAuftragsdatenErforderlich();
  if (parameters && parameters->loeschungTerminierbar()) {
    segment->ausfehrungsDatum_ = jobValues.ausfuehrungsdatum.value_or(QString());
  }
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  segment->dauerauftragdetails_ = jobValues.dauerauftragdetails;
  return segment;
}

KvHBCISegmentHKCDL::~KvHBCISegmentHKCDL() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCDL::declaration() const {
  return &KvHBCIDeclarations::hkcdl();
}

KvHBCIElement KvHBCISegmentHKCDL::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Ausfuehrungsdatum) return KvHBCIElement::code(ausfehrungsDatum_);
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) {
    return KvHBCIElement::group(dauerauftragdetails_);
  }
  // The message stays stored even when the bank does not require it; passing null here is what
  // holds it back.
  return KvHBCISepaOrder::value(key, kti_, sendDocument_ ? sepaPainMessage().get() : nullptr);
}
