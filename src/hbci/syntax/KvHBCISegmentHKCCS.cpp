#include "KvHBCISegmentHKCCS.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCCS_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCCS> KvHBCISegmentHKCCS::create(quint32 version, const KvHBCI_HKCCS_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount,
    const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCCS>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  std::shared_ptr<SepaPainMessage> document =
      KvHBCISepaOrder::makeDocument(jobValues, updAccount, sepaDatenformate);
  if (!document) {
    return nullptr;
  }
  segment->setSepaPainMessage(std::move(document));
  return segment;
}

KvHBCISegmentHKCCS::~KvHBCISegmentHKCCS() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCCS::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sepaPainMessage().get());
  return l;
}
