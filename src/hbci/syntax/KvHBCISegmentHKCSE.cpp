/*
 * Builds the segment for a scheduled transfer. create() has KvHBCISepaOrder fill in the common
 * order part and then puts the execution date into the document itself, so the segment has no date
 * field of its own and value() can leave every key to KvHBCISepaOrder.
 */
#include "KvHBCISegmentHKCSE.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  // This must follow fillOrderSegment, since it relies on the segment already holding its message.
  // Without a requested date the message is left as it is.
  if (jobValues.requestedExecutionDate) {
    segment->sepaPainMessage()->setExecutionDate(*jobValues.requestedExecutionDate);
  }
  return segment;
}

KvHBCISegmentHKCSE::~KvHBCISegmentHKCSE() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCSE::declaration() const {
  return &KvHBCIDeclarations::hkcse();
}

KvHBCIElement KvHBCISegmentHKCSE::value(const char* key) const {
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
