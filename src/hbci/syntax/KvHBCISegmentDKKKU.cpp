/*
 * Collects account, card, start date and continuation reference at construction, then hands them
 * out by key while the base class serialises. Missing optional inputs become empty strings, which
 * stand for elements without a value. The segment version matters twice: it selects the declared
 * elements and decides which number fills the card account element.
 */
#include "KvHBCISegmentDKKKU.h"

#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIHelper.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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

const KvHBCISegmentDeclaration* KvHBCISegmentDKKKU::declaration() const {
  return &KvHBCIDeclarations::dkkku();
}

KvHBCIElement KvHBCISegmentDKKKU::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::Auftrag_KontoverbindungKTV_Dict) return KvHBCIElement::group(ktv_);
  if (key == Key::DKKKU_Kreditkartennummer) return KvHBCIElement::text(kreditkartennummer_);
  // With an empty card account number and customer number 4711, version 1 gives an empty element
  // here and version 2 gives 4711. The version is read on each call, so changing it after
  // construction changes the answer.
  if (key == Key::DKKKU_Kreditkartenkontonummer) {
    // Version 2 has one element for both: the card account number, else the customer number.
    return KvHBCIElement::text(segmentVersion() >= 2 && kreditkartenkontonummer_.isEmpty()
                                   ? kundennummer_
                                   : kreditkartenkontonummer_);
  }
  if (key == Key::DKKKU_Kundennummer) return KvHBCIElement::text(kundennummer_);
  // Dates go out through code() because they are already in wire form, while free text goes
  // through text().
  if (key == Key::Liste_VonDatum) return KvHBCIElement::code(vonDatum_);
  if (key == Key::Liste_BisDatum) return KvHBCIElement::code(bisDatum_);
  if (key == Key::Liste_MaximaleAnzahlEintraege) return KvHBCIElement::code(maxEntries_);
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  return KvHBCIElement::empty();
}
