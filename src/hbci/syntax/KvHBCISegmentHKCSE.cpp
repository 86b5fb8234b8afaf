#include "KvHBCISegmentHKCSE.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCSE_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCSE> KvHBCISegmentHKCSE::create(
    quint32 version, const KvHBCI_HKCSE_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCSE>(Token{});
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  if (jobValues.requestedExecutionDate) {
    segment->sepaPainMessage()->setExecutionDate(*jobValues.requestedExecutionDate);
  }
  return segment;
}

KvHBCISegmentHKCSE::~KvHBCISegmentHKCSE() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCSE::layout() const {
  return KvHBCISepaOrder::orderLayout(kti_, sepaPainMessage().get());
}
