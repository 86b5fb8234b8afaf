#pragma once

#include "KvPCSCAbstractHBCICard.h"

#include <QtCore/QList>

#include <optional>

// A DDV banking card of version 0 or 1: bank records, PIN entry on the reader's pad, the MAC over a
// message hash with a fresh message key, key decryption and the signature sequence counter. Every
// operation is a fixed APDU sequence on the card's own connection and runs on the request thread.
// Card answers are outside input: every read checks the answer's length, and a command that fails
// fails the operation (none or false) instead of yielding made-up bytes. The PIN never passes
// through the service.
class KvPCSCHBCICardDDV : public KvPCSCAbstractHBCICard {
 public:
  static constexpr int kBankRecordSize = 88;
  static constexpr int kBankRecordCount = 5;

  KvPCSCHBCICardDDV(KvPCSCSmartCardReader* reader, int version, KvPCSCInterface* pcsc);
  // Connects, probes and identifies the card, selects the banking application and asks for the
  // PIN status; null when the card cannot be connected or identified.
  static std::unique_ptr<KvPCSCHBCICardDDV> create(KvPCSCSmartCardReader* reader, int version,
                                                   KvPCSCInterface* pcsc = nullptr);

  int cardVersion() const { return version_; }

  // The cached records, read from the card on first use.
  QList<QVariantMap> bankRecordDicts();
  bool reloadBankRecordDicts();
  // False when the array holds 6 or more records (nothing is written), the file cannot be
  // selected or a record cannot be written.
  bool writeBankRecordDicts(const QList<QVariantMap>& records);
  // Writes five empty records: spaces with a zero bank code and service byte.
  bool deleteBankRecords();

  // PIN entry on the reader's pad; false at once without one.
  bool verifyPIN();
  void changePIN();

  struct MessageKey {
    QByteArray plain;
    QByteArray crypted;
  };
  std::optional<MessageKey> getCryptedKeyAndPlainKey();
  // The 16-byte plain key of a 16-byte encrypted one.
  std::optional<QByteArray> decryptKey(const QByteArray& crypted);
  // The 8-byte MAC over a hash given as its left 8 and right 12 bytes.
  std::optional<QByteArray> MACwithHashLHashR(const QByteArray& left, const QByteArray& right);
  // 0 to 65535, or -1 when it cannot be read.
  qint64 getSequenceCounter();
  // The counter before the increase; none when it cannot be read or the card does not confirm
  // the increase (a counter used twice makes the bank refuse the signature).
  std::optional<quint16> getSequenceCounterAndIncrement();

  // The version bytes of the signature and the encryption key; 0 when unknown.
  quint8 signKeyVersion();
  quint8 cryptKeyVersion();
  static constexpr int signKeyNumber() { return 2; }
  static constexpr int cryptKeyNumber() { return 3; }

  // Encoding of one 88-byte record, and its reading (none when the record is not listed).
  static QByteArray encodeBankRecord(const QVariantMap& record);
  static std::optional<QVariantMap> decodeBankRecord(const QByteArray& bytes);

  QVariantMap xpcCommDict() const override;

 private:
  std::optional<QByteArray> internalAuthenticate(const QByteArray& block);

  int version_;
  std::optional<QList<QVariantMap>> bankRecords_;
};
