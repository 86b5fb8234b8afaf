#include "KvHBCISegmentHKCDE.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKCDE_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDE> KvHBCISegmentHKCDE::create(
    quint32 version, const KvHBCI_HKCDE_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCDE>(Token{});
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  segment->dauerauftragdetails_ = std::make_shared<DEG_Dauerauftragdetails>(
      jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
      jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm);
  return segment;
}

KvHBCISegmentHKCDE::~KvHBCISegmentHKCDE() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCDE::layout() const {
  KvHBCILayout l = KvHBCISepaOrder::orderLayout(kti_, sepaPainMessage().get());
  l.add(KvHBCIElement::group(dauerauftragdetails_));
  return l;
}
