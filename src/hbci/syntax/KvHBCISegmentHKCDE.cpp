/*
 * Builds a new SEPA standing order: the shared helper supplies account and document as for a
 * single transfer, and this class adds the schedule. Serialising later asks value() for each
 * element, which answers the schedule itself and passes other keys to the helper.
 */
#include "KvHBCISegmentHKCDE.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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
  // Reached only when the order part succeeded, so a returned segment has its schedule. The values
  // are passed on as given, without a check here.
  segment->dauerauftragdetails_ = std::make_shared<DEG_Dauerauftragdetails>(
      jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
      jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm);
  return segment;
}

KvHBCISegmentHKCDE::~KvHBCISegmentHKCDE() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCDE::declaration() const {
  return &KvHBCIDeclarations::hkcde();
}

KvHBCIElement KvHBCISegmentHKCDE::value(const char* key) const {
  // The helper receives only account and document, so the schedule has to be answered here.
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) {
    return KvHBCIElement::group(dauerauftragdetails_);
  }
  return KvHBCISepaOrder::value(key, kti_, sepaPainMessage().get());
}
