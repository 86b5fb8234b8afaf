#include "KvHBCISegmentHKCDB.h"

#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCILayout.h"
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
  if (parameters && parameters->eingabeAnzahlEintraegeErlaubt() &&
      jobValues.maximaleAnzahlEintraege) {
    segment->maximaleAnzahlEintraege_ = QString::number(*jobValues.maximaleAnzahlEintraege);
  }
  segment->aufsetzpunkt_ = aufsetzpunkt.value_or(QString());
  return segment;
}

KvHBCISegmentHKCDB::~KvHBCISegmentHKCDB() = default;

std::optional<KvHBCILayout> KvHBCISegmentHKCDB::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::group(kti_));
  l.add(KvHBCIElement::code(unterstuetzteSepaPainMessages_))
      .add(KvHBCIElement::text(auftragsidentifikation_))
      .add(KvHBCIElement::code(maximaleAnzahlEintraege_))
      .add(KvHBCIElement::text(aufsetzpunkt_))
      .trimKeepingAtLeast(1);
  return l;
}
