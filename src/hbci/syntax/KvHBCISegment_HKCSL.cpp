#include "KvHBCISegment_HKCSL.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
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
  if (!sepaDatenformate || sepaDatenformate->isEmpty()) {
    return nullptr;
  }
  segment->setSepaPainMessage(jobValues.sepaPainMessage);
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCSL*>(jobValues.jobParameters.get());
  segment->sendDocument_ = parameters && parameters->sendenDerAuftragsdatenErforderlich();
  return segment;
}

KvHBCISegment_HKCSL::~KvHBCISegment_HKCSL() = default;

std::optional<KvHBCILayout> KvHBCISegment_HKCSL::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sendDocument_ ? sepaPainMessage().get() : nullptr);
  l.add(KvHBCIElement::text(auftragsidentifikation_));
  return l;
}
