/*
 * Holds the bank records and retry counter read from the service dictionary and passes each card
 * operation on to the shared KvSmartCardController. The operations give the controller this object
 * itself, and it serves only the very object in its card table; the result comes back later
 * through the DDV delegate.
 */
#include "KvHBCICardDDV.h"

#include "KvSmartCardController.h"

KvHBCICardDDV::KvHBCICardDDV(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict)
    : KvHBCICard(std::move(reader), dict) {
  const QVariant records = dict.value(QStringLiteral("xpcCommCardHbciDDVBankRecordsArray"));
  if (records.typeId() == QMetaType::QVariantList) {
    for (const QVariant& record : records.toList())
      if (record.typeId() == QMetaType::QVariantMap) bankRecords_.append(record.toMap());
  }
  fehlbedienungszaehler_ =
      integerValue(dict, QStringLiteral("xpcCommCardHbciPinRetryCounter")).value_or(0);
}

QString KvHBCICardDDV::bankCode() const {
  // The emptiness test must come first, because first() requires a non-empty list.
  return bankRecords_.isEmpty() ? QString()
                                : stringValue(bankRecords_.first(), QStringLiteral("BLZ"));
}

void KvHBCICardDDV::setBankCode(const QString& code) {
  // Assigns a whole new list, so other records and the other entries of the first one are gone
  // afterwards.
  bankRecords_ = {QVariantMap{{QStringLiteral("BLZ"), code}}};
}

void KvHBCICardDDV::verifyPIN() {
  KvSmartCardController::sharedSmartCardController().startPinVerificationForDDVCard(this);
}

void KvHBCICardDDV::getSequenceCounterAndIncrement() {
  KvSmartCardController::sharedSmartCardController().getSequenceCounterForDDVCard(this);
}

void KvHBCICardDDV::createCryptedKeyAndMacFromHash(const QByteArray& hash) {
  KvSmartCardController::sharedSmartCardController().createCryptedKeyAndMACForHashForDDVCard(hash,
                                                                                             this);
}

void KvHBCICardDDV::decryptKey(const QByteArray& key) {
  KvSmartCardController::sharedSmartCardController().decryptKeyForDDVCard(key, this);
}

void KvHBCICardDDV::writeBankRecordDicts(const QList<QVariantMap>& records) {
  KvSmartCardController::sharedSmartCardController().writeBankRecordsToDDVCard(records, this);
}
