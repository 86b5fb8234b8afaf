#include "KvHBCISegmentDKKKU.h"

#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIHelper.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_DKKKU_JobValues.h"

KvHBCISegmentDKKKU::KvHBCISegmentDKKKU(quint32 version, const KvHBCI_DKKKU_JobValues& jobValues,
                                       const KvHBCIUPDAccountObject& updAccount,
                                       const std::optional<QString>& aufsetzpunkt)
    : KvHBCISegment(QStringLiteral("DKKKU")),
      ktv_(DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount)),
      kreditkartennummer_(updAccount.accountID.value_or(QString())),
      kreditkartenkontonummer_(updAccount.subaccount_mark.value_or(QString())),
      kundennummer_(updAccount.customer_id.value_or(QString())),
      vonDatum_(jobValues.minDatum ? KvHBCIHelper::hbciDateStringFromDate(*jobValues.minDatum)
                                   : QString()),
      aufsetzpunkt_(aufsetzpunkt.value_or(QString())) {
  setSegmentVersion(version);
}

KvHBCISegmentDKKKU::~KvHBCISegmentDKKKU() = default;

std::optional<KvHBCILayout> KvHBCISegmentDKKKU::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(ktv_)).add(KvHBCIElement::text(kreditkartennummer_));
  if (segmentVersion() >= 2) {
    l.add(KvHBCIElement::text(kreditkartenkontonummer_.isEmpty() ? kundennummer_
                                                                 : kreditkartenkontonummer_));
  } else {
    l.add(KvHBCIElement::text(kreditkartenkontonummer_)).add(KvHBCIElement::text(kundennummer_));
  }
  return l.add(KvHBCIElement::code(vonDatum_))
      .add(KvHBCIElement::code(bisDatum_))
      .add(KvHBCIElement::code(maxEntries_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(0);
}
