#include "HKDAE_DauerauftragEinrichten.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIAccountText.h"
#include "KvHBCILayout.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAE_JobValues.h"

HKDAE_DauerauftragEinrichten::HKDAE_DauerauftragEinrichten(quint32 version,
                                                           const KvHBCI_HKDAE_JobValues& jobValues,
                                                           const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKDAE")),
      transfer_(jobValues,
                std::make_shared<DEG_KTV_Kontoverbindung>(
                    updAccount.accountID, updAccount.subaccount_mark,
                    KvHBCIAccountText::bankOf(updAccount.country_code, updAccount.bank_id)),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)),
      details_(std::make_shared<DEG_Dauerauftragdetails>(
          jobValues.erstmalsAusfuehrenAm, jobValues.zeiteinheit, jobValues.turnus,
          jobValues.ausfuehrungstag, jobValues.letztmalsAusfuehrenAm)) {
  setSegmentVersion(version);
}

HKDAE_DauerauftragEinrichten::~HKDAE_DauerauftragEinrichten() = default;

std::optional<KvHBCILayout> HKDAE_DauerauftragEinrichten::layout() const {
  KvHBCILayout l;
  transfer_.appendTo(l, segmentVersion() >= 4);
  if (segmentVersion() <= 4) {
    l.add(KvHBCIElement::empty()).add(KvHBCIElement::empty());
  }
  l.add(KvHBCIElement::group(details_));
  return l;
}
