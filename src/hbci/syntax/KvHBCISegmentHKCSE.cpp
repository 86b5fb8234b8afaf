#include "KvHBCISegmentHKCSE.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCSE_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCSE> KvHBCISegmentHKCSE::create(quint32 version, const KvHBCI_HKCSE_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount,
    const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCSE>(Token{});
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
  return segment;
}

KvHBCISegmentHKCSE::~KvHBCISegmentHKCSE() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCSE::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sepaPainMessage().get());
  return l;
}
