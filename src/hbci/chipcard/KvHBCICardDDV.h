#pragma once

#include "KvHBCICard.h"

class KvHBCICardDDVProtocol;

// A DDV banking card. Every operation is asynchronous: the card answers its DDV delegate (not
// owned) through KvHBCICardDDVProtocol on the main thread. The card driver of the chip-card
// service implements the operations; `bankRecord` is the card's first bank record.
class KvHBCICardDDV : public KvHBCICard {
 public:
  static inline const QString kSmartCardTypeHbciDDV = QStringLiteral("HBCI-DDV");

  QString cardType() const override { return kSmartCardTypeHbciDDV; }
  QString bankCode() const override { return bankCode_; }
  void setBankCode(const QString& code) { bankCode_ = code; }

  KvHBCICardDDVProtocol* ddvDelegate() const { return ddvDelegate_; }
  void setDdvDelegate(KvHBCICardDDVProtocol* delegate) { ddvDelegate_ = delegate; }

  // Starts the PIN entry on the reader's pad.
  virtual void verifyPIN() = 0;
  // Asks for the signature sequence counter (incremented on the card).
  virtual void getSequenceCounterAndIncrement() = 0;
  // Asks for a message key and the MAC over the 20-byte `hash`.
  virtual void createCryptedKeyAndMacFromHash(const QByteArray& hash) = 0;
  // Asks the card to decipher the bank's enciphered message key.
  virtual void decryptKey(const QByteArray& key) = 0;

 private:
  QString bankCode_;
  KvHBCICardDDVProtocol* ddvDelegate_ = nullptr;
};
