/*
 * Identifies a banking card by a record read after the base class's probe, and keeps it with the
 * PIN status for the dictionary handed on.
 */
#include "KvPCSCAbstractHBCICard.h"

#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"

bool KvPCSCAbstractHBCICard::connectProbeAndIdentify() {
  if (!connectAndProbe()) return false;
  cardManager()->SelectMF();
  QByteArray record;
  // An answer ends with the two-byte status word, so fewer than two bytes count as a failed read.
  if (!cardManager()->SelectFile(0x02, 0x0003) || !cardManager()->ReadRecord(1, &record) ||
      record.size() < 2)
    return false;
  ef_id_ = record.left(record.size() - 2);
  return true;
}

bool KvPCSCAbstractHBCICard::refreshCardVerfificationStatus() {
  // Starting from the stored count keeps it unchanged if the manager leaves the variable alone.
  qint64 counter = fehlbedienungszaehler_;
  cardRequiresVerification_ = cardManager()->cardRequiresVerification(&counter);
  fehlbedienungszaehler_ = counter;
  return cardRequiresVerification_;
}

bool KvPCSCAbstractHBCICard::readerCanVerifyPIN() const {
  return cardReader() && KvSmartCardManager::readerCanVerifyPIN(cardReader()->name);
}

QVariantMap KvPCSCAbstractHBCICard::xpcCommDict() const {
  QVariantMap dict = KvPCSCSmartCard::xpcCommDict();
  dict.insert(QStringLiteral("xpcCommCardHbciCID"), ef_id_);
  dict.insert(QStringLiteral("xpcCommCardHbciPinRetryCounter"), fehlbedienungszaehler());
  return dict;
}
