#pragma once

#include "Decimal.h"
#include "KeyedArchivable.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// One booked statement line of an MT940 statement (:61: with its :86: details). Dates stay the
// statement's texts (YYMMDD value and balance dates, MMDD entry date), the amount is signed
// (negative for debits and reversed credits). Null texts and absent lists mean "not set".
//
// Kept compact, since a statement answer can hold tens of thousands of lines: the texts, lists
// and the raw :61: and :86: bytes share one packed buffer (Latin-1 where the text allows, as
// statements are), read back on access; other raw keys go to a map made on first use. Not
// copyable (held by shared pointer); not thread-safe.
class KvMT940Transaction : public kvp::KeyedArchivable {
 public:
  KvMT940Transaction() = default;
  KvMT940Transaction(const KvMT940Transaction&) = delete;
  KvMT940Transaction& operator=(const KvMT940Transaction&) = delete;

  QString opening_saldo_date() const { return text(OpeningSaldoDate); }
  void setOpening_saldo_date(const QString& v) { setText(OpeningSaldoDate, v); }
  QString closing_saldo_date() const { return text(ClosingSaldoDate); }
  void setClosing_saldo_date(const QString& v) { setText(ClosingSaldoDate, v); }
  QString valuta_date() const { return text(ValutaDate); }
  void setValuta_date(const QString& v) { setText(ValutaDate, v); }
  QString booking_date() const { return text(BookingDate); }
  void setBooking_date(const QString& v) { setText(BookingDate, v); }
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& v) { amount_ = v; }
  QString currency() const { return text(Currency); }
  void setCurrency(const QString& v) { setText(Currency, v); }
  bool is_storno() const { return is_storno_; }
  void setIs_storno(bool v) { is_storno_ = v; }
  QString bank_id() const { return text(BankId); }
  void setBank_id(const QString& v) { setText(BankId, v); }
  QString account_id() const { return text(AccountId); }
  void setAccount_id(const QString& v) { setText(AccountId, v); }
  QString booking_text() const { return text(BookingText); }
  void setBooking_text(const QString& v) { setText(BookingText, v); }
  QString primanota() const { return text(Primanota); }
  void setPrimanota(const QString& v) { setText(Primanota, v); }
  std::optional<QStringList> usage_texts() const { return texts(UsageTexts); }
  void setUsage_texts(const std::optional<QStringList>& v) { setTexts(UsageTexts, v); }
  QString bank_id_of_transfer_partner() const { return text(PartnerBank); }
  void setBank_id_of_transfer_partner(const QString& v) { setText(PartnerBank, v); }
  QString account_id_of_transfer_partner() const { return text(PartnerAccount); }
  void setAccount_id_of_transfer_partner(const QString& v) { setText(PartnerAccount, v); }
  std::optional<QStringList> names_of_transfer_partner() const { return texts(PartnerNames); }
  void setNames_of_transfer_partner(const std::optional<QStringList>& v) {
    setTexts(PartnerNames, v);
  }
  const std::optional<QMap<QString, QString>>& sepa_data() const { return sepa_data_; }
  void setSepa_data(const std::optional<QMap<QString, QString>>& v) { sepa_data_ = v; }
  qint64 indexPositionAtDay() const { return indexPositionAtDay_; }
  void setIndexPositionAtDay(qint64 v) { indexPositionAtDay_ = v; }

  // The raw field bytes by key ("61", "86"); none until the first `addMT940DataForMT940Key`.
  std::optional<QMap<QString, QByteArray>> mt940_data_dict() const;
  // The raw bytes under `key`; null when there are none.
  QByteArray mt940Data(const QString& key) const;
  // Stores `data` under `key`, replacing an earlier value; nothing when either is empty.
  void addMT940DataForMT940Key(const QByteArray& data, const QString& key);

  // `valuta_date`: transactions are sorted by it.
  QString sort_date() const { return valuta_date(); }

  // The booking day as YYMMDD: the entry date completed with the year of the value date
  // (across a year end), else the equal opening and closing balance date, else a six-character
  // value date; null when none of these is known.
  static QString completeBookingDateFromMT940Transaction(const KvMT940Transaction& transaction);

  // Field-by-field comparison of two statement lines (amount, dates, currency, storno flag,
  // accounts, primanota, purpose lines and names); NO for none.
  bool isEqualToMT940Transaction(const KvMT940Transaction* other) const;

  // A one-line debug text.
  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make transactions of archives it reads.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  // The packed fields, in no fixed order. An absent field is unset; a present one may be empty.
  enum Field : quint8 {
    OpeningSaldoDate,
    ClosingSaldoDate,
    ValutaDate,
    BookingDate,
    Currency,
    BankId,
    AccountId,
    BookingText,
    Primanota,
    UsageTexts,
    PartnerBank,
    PartnerAccount,
    PartnerNames,
    Raw61,
    Raw86
  };
  QString text(Field field) const;
  void setText(Field field, const QString& value);
  std::optional<QStringList> texts(Field field) const;
  void setTexts(Field field, const std::optional<QStringList>& value);
  QByteArray bytes(Field field) const;
  // Replaces the entry of `field` by `payload` (none: removes it).
  void store(Field field, quint8 flags, const QByteArray* payload);
  // The payload of `field` and its flags; false when absent.
  bool find(Field field, QByteArrayView* payload, quint8* flags) const;

  QByteArray packed_;
  std::optional<kvp::Decimal> amount_;
  std::unique_ptr<QMap<QString, QByteArray>> otherData_;
  std::optional<QMap<QString, QString>> sepa_data_;
  qint64 indexPositionAtDay_ = -1;
  bool is_storno_ = false;
};
