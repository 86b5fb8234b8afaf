#include "KvHBCISegmentHKCDL.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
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
  if (!sepaDatenformate || sepaDatenformate->isEmpty()) {
    return nullptr;
  }
  segment->setSepaPainMessage(jobValues.sepaPainMessage);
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

std::optional<KvHBCILayout> KvHBCISegmentHKCDL::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sendDocument_ ? sepaPainMessage().get() : nullptr);
  l.add(KvHBCIElement::code(ausfehrungsDatum_))
      .add(KvHBCIElement::text(auftragsidentifikation_))
      .add(KvHBCIElement::group(dauerauftragdetails_))
      .trimKeepingAtLeast(1);
  return l;
}
