/*
 * Builds the HKCUM transfer segment, which adds nothing to the common SEPA order: KvHBCISepaOrder
 * fills it in create() and supplies its elements in value(), while this class contributes the
 * declaration and keeps the account.
 */
#include "KvHBCISegmentHKCUM.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKCUM_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCUM> KvHBCISegmentHKCUM::create(
    quint32 version, const KvHBCI_HKCUM_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  auto segment = std::make_shared<KvHBCISegmentHKCUM>(Token{});
  // kti_ is passed separately because the helper fills it by reference; value() later reads the
  // account from there.
  if (!KvHBCISepaOrder::fillOrderSegment(*segment, segment->kti_, version, jobValues, updAccount,
                                         sepaDatenformate)) {
    return nullptr;
  }
  return segment;
}

KvHBCISegmentHKCUM::~KvHBCISegmentHKCUM() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCUM::declaration() const {
  return &KvHBCIDeclarations::hkcum();
}

KvHBCIElement KvHBCISegmentHKCUM::value(const char* key) const {
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
