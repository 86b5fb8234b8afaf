#include "KvHBCISegment_HKCSA.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCILayout.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCI_HKCSA_JobValues.h"

std::shared_ptr<KvHBCISegment_HKCSA> KvHBCISegment_HKCSA::create(
    quint32 version, const KvHBCI_HKCSA_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegment_HKCSA>(Token{});
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  if (jobValues.requestedExecutionDate) {
    segment->sepaPainMessage()->setExecutionDate(*jobValues.requestedExecutionDate);
  }
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  return segment;
}

KvHBCISegment_HKCSA::~KvHBCISegment_HKCSA() = default;

std::optional<KvHBCILayout> KvHBCISegment_HKCSA::layout() const {
  KvHBCILayout l = KvHBCISepaOrder::orderLayout(kti_, sepaPainMessage().get());
  l.add(KvHBCIElement::text(auftragsidentifikation_));
  return l;
}
