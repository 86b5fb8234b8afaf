/*
 * Supplies what the SEPA segments have in common. fillOrderSegment() sets version and account and
 * has makeDocument() build the one-transaction credit transfer; value() later turns account and
 * document into elements. supportedCreditTransferFormats() stands apart and filters the bank's
 * format list.
 */
#include "KvHBCISepaOrder.h"

#include "DEG_KTI_KontoverbindungInternational.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISegment.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIWireWriter.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "SepaPainMessage.h"

std::shared_ptr<SepaPainMessage> KvHBCISepaOrder::makeDocument(
    const KvHBCI_HKCCS_JobValues& v, const KvHBCIUPDAccountObject& account,
    const std::optional<QStringList>& sepaDatenformate) {
  if (!sepaDatenformate || sepaDatenformate->isEmpty()) {
    return nullptr;
  }
  std::shared_ptr<SepaPainMessage> document =
      SepaPainMessage::createWithTransactionTypeSepaDataFormats(0, sepaDatenformate);
  if (!document) {
    return nullptr;
  }
  // Debtor is the user's own account, creditor the other side from the job. Absent fields are
  // passed as empty strings, so nothing here rejects an incomplete order.
  document->setDebtorInformationWithNameIBANBIC(account.account_holder_name.value_or(QString()),
                                                account.iban.value_or(QString()),
                                                account.bic.value_or(QString()));
  document->addTransactionWithCreditorNameIBANBICAmountCurrencyRemmitanceInformation(
      v.creditorName.value_or(QString()), v.creditorAccIBAN.value_or(QString()),
      v.creditorAgentBIC.value_or(QString()), v.amount.value_or(QString()),
      v.currency.value_or(QString()), v.remittanceInformation.value_or(QString()));
  return document;
}

bool KvHBCISepaOrder::fillOrderSegment(
    KvHBCISegment& segment, std::shared_ptr<const DEG_KTI_KontoverbindungInternational>& kti,
    quint32 version, const KvHBCI_HKCCS_JobValues& jobValues,
    const KvHBCIUPDAccountObject& updAccount, const std::optional<QStringList>& sepaDatenformate) {
  segment.setSegmentVersion(version);
  kti = DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(updAccount);
  std::shared_ptr<SepaPainMessage> document = makeDocument(jobValues, updAccount, sepaDatenformate);
  // Version and account are already set at this point, so a failed call leaves the segment half
  // filled.
  if (!document) {
    return false;
  }
  segment.setSepaPainMessage(std::move(document));
  return true;
}

KvHBCIElement KvHBCISepaOrder::value(
    const char* key, const std::shared_ptr<const DEG_KTI_KontoverbindungInternational>& kti,
    const SepaPainMessage* document) {
  if (key == KvHBCIKey::SEPA_KontoverbindungKTI_Dict) return KvHBCIElement::group(kti);
  // Without a document the descriptor and document keys fall through to the empty element, which
  // keeps their positions in the segment.
  if (key == KvHBCIKey::SEPA_Descriptor && document) {
    return KvHBCIElement::text(document->sepaDescriptor());
  }
  if (key == KvHBCIKey::SEPA_PainMessage && document) {
    return KvHBCIElement::binary(document->data());
  }
  return KvHBCIElement::empty();
}

QString KvHBCISepaOrder::supportedCreditTransferFormats(const std::optional<QStringList>& formats) {
  QStringList kept;
  if (formats) {
    for (const QString& format : *formats) {
      // Index -1 takes the part after the last colon: "urn:x:pain.001.001.03" gives
      // "pain.001.001.03" and is kept, while one ending in "pain.008.001.02" is dropped.
      const QString last = format.section(QLatin1Char(':'), -1);
      if (last.startsWith(QLatin1String("pain.001."))) {
        // Colons inside a format become "?:", so the plain ":" added by the join marks only the
        // borders between formats.
        kept.append(KvHBCIWireWriter::escapeString(format));
      }
    }
  }
  return kept.join(QLatin1Char(':'));
}
