/*
 * Builds the transfer through the helper shared with other SEPA orders and answers its elements
 * through the same helper, so this class adds only its code and declaration.
 */
#include "KvHBCISegmentHKCCS.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKCCS_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCCS> KvHBCISegmentHKCCS::create(
    quint32 version, const KvHBCI_HKCCS_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCCS>(Token{});
  // The helper fills the segment and its account in place; on false the partly filled segment is
  // dropped, so callers must check for null.
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  return segment;
}

KvHBCISegmentHKCCS::~KvHBCISegmentHKCCS() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCCS::declaration() const {
  return &KvHBCIDeclarations::hkccs();
}

KvHBCIElement KvHBCISegmentHKCCS::value(const char* key) const {
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
