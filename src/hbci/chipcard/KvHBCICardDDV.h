#pragma once

#include "KvHBCICard.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class KvHBCICardDDVProtocol;

// A DDV banking card: its bank records and PIN retry counter, and a proxy for its operations.
// Every operation returns at once and hands the work to the shared KvSmartCardController; exactly
// one answer reaches the DDV delegate (not owned) on the main thread, the failure answer included.
// The operations are virtual so that tests and software cards can stand in for a real card.
class KvHBCICardDDV : public KvHBCICard {
 public:
  KvHBCICardDDV() { setCardType(kTypeHbciDDV); }
  // Takes the bank records of "xpcCommCardHbciDDVBankRecordsArray" (entries that are not
  // dictionaries are left out) and the retry counter of "xpcCommCardHbciPinRetryCounter" (0 when
  // missing).
  KvHBCICardDDV(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict);

  const QList<QVariantMap>& bankRecordDicts() const { return bankRecords_; }
  void setBankRecordDicts(const QList<QVariantMap>& records) { bankRecords_ = records; }
  // The "BLZ" of the first bank record (empty when none).
  QString bankCode() const override;
  // Replaces the bank records by one record naming only `code` (for software cards).
  void setBankCode(const QString& code);
  qint64 fehlbedienungszaehler() const override { return fehlbedienungszaehler_; }
  void setFehlbedienungszaehler(qint64 counter) { fehlbedienungszaehler_ = counter; }

  KvHBCICardDDVProtocol* ddvDelegate() const { return ddvDelegate_; }
  void setDdvDelegate(KvHBCICardDDVProtocol* delegate) { ddvDelegate_ = delegate; }

  QString cardName() const override { return QStringLiteral("HBCI Chipkarte (DDV)"); }

  // Starts the PIN entry on the reader's pad.
  virtual void verifyPIN();
  // Asks for the signature sequence counter (incremented on the card).
  virtual void getSequenceCounterAndIncrement();
  // Asks for a message key and the MAC over the 20-byte `hash`.
  virtual void createCryptedKeyAndMacFromHash(const QByteArray& hash);
  // Asks the card to decipher the bank's enciphered message key.
  virtual void decryptKey(const QByteArray& key);
  // Writes the bank records to the card.
  virtual void writeBankRecordDicts(const QList<QVariantMap>& records);

 private:
  QList<QVariantMap> bankRecords_;
  KvHBCICardDDVProtocol* ddvDelegate_ = nullptr;
  qint64 fehlbedienungszaehler_ = 0;
};
