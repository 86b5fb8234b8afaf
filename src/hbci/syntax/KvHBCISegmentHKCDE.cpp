#include "KvHBCISegmentHKCDE.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCDE_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDE> KvHBCISegmentHKCDE::create(quint32 version, const KvHBCI_HKCDE_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount,
    const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCDE>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  std::shared_ptr<SepaPainMessage> document =
      KvHBCISepaOrder::makeDocument(jobValues, updAccount, sepaDatenformate);
  if (!document) {
    return nullptr;
  }
  segment->setSepaPainMessage(std::move(document));
  segment->dauerauftragdetails_ = std::make_shared<DEG_Dauerauftragdetails>(
      jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
      jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm);
  return segment;
}

KvHBCISegmentHKCDE::~KvHBCISegmentHKCDE() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCDE::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  KvHBCISepaOrder::appendDocument(l, sepaPainMessage().get());
  l.add(KvHBCIElement::group(dauerauftragdetails_));
  return l;
}
