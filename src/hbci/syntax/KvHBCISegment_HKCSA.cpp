#include "KvHBCISegment_HKCSA.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCSA_JobValues.h"

std::shared_ptr<KvHBCISegment_HKCSA> KvHBCISegment_HKCSA::create(quint32 version, const KvHBCI_HKCSA_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount,
    const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegment_HKCSA>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  std::shared_ptr<SepaPainMessage> document =
      KvHBCISepaOrder::makeDocument(jobValues, updAccount, sepaDatenformate);
  if (!document) {
    return nullptr;
  }
  if (jobValues.requestedExecutionDate) {
    document->setExecutionDate(*jobValues.requestedExecutionDate);
  }
  segment->setSepaPainMessage(std::move(document));
  segment->auftragsidentifikation_ =
      jobValues.auftragsidentifikation.value_or(QString());
  return segment;
}

KvHBCISegment_HKCSA::~KvHBCISegment_HKCSA() = default;

std::optional<KvHBCILayout> KvHBCISegment_HKCSA::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sepaPainMessage().get());
  l.add(KvHBCIElement::text(auftragsidentifikation_));
  return l;
}
