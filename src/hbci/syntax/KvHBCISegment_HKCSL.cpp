/*
 * Builds the segment that deletes a scheduled SEPA transfer. create() takes the account, the job's
 * own document and the order identification, and notes whether the bank's parameters demand the
 * document. value() uses that flag to write descriptor and document or leave both empty.
 */
#include "KvHBCISegment_HKCSL.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCIParameterObjectHKCSL.h"
#include "KvHBCI_HKCSL_JobValues.h"

std::shared_ptr<KvHBCISegment_HKCSL> KvHBCISegment_HKCSL::create(
    quint32 version, const KvHBCI_HKCSL_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegment_HKCSL>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  // The formats serve only as this condition; nothing is chosen from them, since the job brings a
  // finished document.
  if (!sepaDatenformate || sepaDatenformate->isEmpty()) {
    return nullptr;
  }
  segment->setSepaPainMessage(jobValues.sepaPainMessage);
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCSL*>(jobValues.jobParameters.get());
  // Missing parameters count as "not required": the segment still holds the document but value()
  // does not write it.
  segment->sendDocument_ = parameters && parameters->sendenDerAuftragsdatenErforderlich();
  return segment;
}

KvHBCISegment_HKCSL::~KvHBCISegment_HKCSL() = default;

const KvHBCISegmentDeclaration* KvHBCISegment_HKCSL::declaration() const {
  return &KvHBCIDeclarations::hkcsl();
}

KvHBCIElement KvHBCISegment_HKCSL::value(const char* key) const {
  if (key == KvHBCIKey::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  return KvHBCISepaOrder::value(key, kti_, sendDocument_ ? sepaPainMessage().get() : nullptr);
}
