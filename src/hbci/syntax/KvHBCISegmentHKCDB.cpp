/*
 * Builds the request for the list of standing orders and supplies its elements. Unlike the
 * segments that submit an order, it carries no SEPA document, so create() fills the fields itself
 * and returns a segment in every case. Only the account formatting and the remaining keys are left
 * to the shared SEPA helper.
 */
#include "KvHBCISegmentHKCDB.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISepaOrder.h"
#include "KvHBCIUPDAccountObject.h"
#include "SepaPainMessage.h"
#include "KvHBCIParameterObjectHKCDB.h"
#include "KvHBCI_HKCDB_JobValues.h"

std::shared_ptr<KvHBCISegmentHKCDB> KvHBCISegmentHKCDB::create(
    quint32 version, const KvHBCI_HKCDB_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate,
    const std::optional<QString>& aufsetzpunkt) {
  auto segment = std::make_shared<KvHBCISegmentHKCDB>(Token{});
  segment->setSegmentVersion(version);
  segment->kti_ = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  segment->unterstuetzteSepaPainMessages_ =
      KvHBCISepaOrder::supportedCreditTransferFormats(sepaDatenformate);
  segment->auftragsidentifikation_ = jobValues.auftragsidentifikation.value_or(QString());
  const auto* parameters =
      dynamic_cast<const KvHBCIParameterObjectHKCDB*>(jobValues.jobParameters.get());
  // The limit needs both the bank's permission and a number from the caller. The cast gives null
  // for missing parameters or those of another job, which counts as not permitted. A permitted 25
  // becomes "25"; otherwise the field stays empty.
  if (parameters && parameters->eingabeAnzahlEintraegeErlaubt() &&
      jobValues.maximaleAnzahlEintraege) {
    segment->maximaleAnzahlEintraege_ = QString::number(*jobValues.maximaleAnzahlEintraege);
  }
  segment->aufsetzpunkt_ = aufsetzpunkt.value_or(QString());
  return segment;
}

KvHBCISegmentHKCDB::~KvHBCISegmentHKCDB() = default;

const KvHBCISegmentDeclaration* KvHBCISegmentHKCDB::declaration() const {
  return &KvHBCIDeclarations::hkcdb();
}

KvHBCIElement KvHBCISegmentHKCDB::value(const char* key) const {
  namespace Key = KvHBCIKey;
  if (key == Key::SEPA_UnterstuetztePainMessages) {
    // The list is already escaped and joined by ":", so it goes out as code; text() would escape
    // the separators too.
    return KvHBCIElement::code(unterstuetzteSepaPainMessages_);
  }
  if (key == Key::Auftrag_Auftragsidentifikation) {
    return KvHBCIElement::text(auftragsidentifikation_);
  }
  if (key == Key::Liste_MaximaleAnzahlEintraege) {
    return KvHBCIElement::code(maximaleAnzahlEintraege_);
  }
  if (key == Key::Liste_Aufsetzpunkt) return KvHBCIElement::text(aufsetzpunkt_);
  return KvHBCISepaOrder::value(key, kti_, nullptr);
}
