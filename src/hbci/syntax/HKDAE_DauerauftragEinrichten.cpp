/*
 * Builds the segment that sets up a standing order. The transfer part holds the accounts and the
 * payment data, and a separate group holds the schedule. The lookup answers for the schedule
 * itself and passes each remaining key on to the transfer.
 */
#include "HKDAE_DauerauftragEinrichten.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKDAE_JobValues.h"

// The KTV account is assembled here from account ID, sub-account mark and bank, unlike in HKDAL
// and HKDAN, which use ktvFromUPDAccount(). The details group takes its five arguments by
// position: first date, time unit, interval, execution day, last date.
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

const KvHBCISegmentDeclaration* HKDAE_DauerauftragEinrichten::declaration() const {
  return &KvHBCIDeclarations::hkdae();
}

KvHBCIElement HKDAE_DauerauftragEinrichten::value(const char* key) const {
  if (key == KvHBCIKey::Dauerauftrag_Details_Dict) return KvHBCIElement::group(details_);
  return transfer_.value(key);
}
