#include "KvHBCISegmentHKCUM.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCUM_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCUM> KvHBCISegmentHKCUM::create(quint32 version, const KvHBCI_HKCUM_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount,
    const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCUM>(Token{});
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

KvHBCISegmentHKCUM::~KvHBCISegmentHKCUM() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCUM::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sepaPainMessage().get());
  return l;
}
