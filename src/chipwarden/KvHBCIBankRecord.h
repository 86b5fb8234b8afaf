#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>

#include <optional>

// One notepad record of an RSA (ZKA) banking card: the BER-TLV template F0 holding the record's
// version in C0 and the bank data in E1. The service only hands the records on, so the bank
// data stay as the card gives them: each data object of E1 by its tag.
class KvHBCIBankRecord {
 public:
  // None when the data are empty, do not start with F0 or hold no readable template.
  static std::optional<KvHBCIBankRecord> parseRecordFromData(const QByteArray& data);

  // The first byte of C0; -1 when the record gives none.
  int version() const { return version_; }
  // E1's primitive data objects by tag (every tag byte, most significant first).
  const QMap<quint64, QByteArray>& bankData() const { return bankData_; }

 private:
  int version_ = -1;
  QMap<quint64, QByteArray> bankData_;
};
