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
// Kept compact, since a statement answer can hold tens of thousands of lines: the raw :61: and
// :86: bytes have their own slots, other raw keys go to a map made on first use. Not copyable
// (held by shared pointer); not thread-safe.
class KvMT940Transaction : public kvp::KeyedArchivable {
 public:
  KvMT940Transaction() = default;
  KvMT940Transaction(const KvMT940Transaction&) = delete;
  KvMT940Transaction& operator=(const KvMT940Transaction&) = delete;

  const QString& opening_saldo_date() const { return opening_saldo_date_; }
  void setOpening_saldo_date(const QString& v) { opening_saldo_date_ = v; }
  const QString& closing_saldo_date() const { return closing_saldo_date_; }
  void setClosing_saldo_date(const QString& v) { closing_saldo_date_ = v; }
  const QString& valuta_date() const { return valuta_date_; }
  void setValuta_date(const QString& v) { valuta_date_ = v; }
  const QString& booking_date() const { return booking_date_; }
  void setBooking_date(const QString& v) { booking_date_ = v; }
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& v) { amount_ = v; }
  const QString& currency() const { return currency_; }
  void setCurrency(const QString& v) { currency_ = v; }
  bool is_storno() const { return is_storno_; }
  void setIs_storno(bool v) { is_storno_ = v; }
  const QString& bank_id() const { return bank_id_; }
  void setBank_id(const QString& v) { bank_id_ = v; }
  const QString& account_id() const { return account_id_; }
  void setAccount_id(const QString& v) { account_id_ = v; }
  const QString& booking_text() const { return booking_text_; }
  void setBooking_text(const QString& v) { booking_text_ = v; }
  const QString& primanota() const { return primanota_; }
  void setPrimanota(const QString& v) { primanota_ = v; }
  const std::optional<QStringList>& usage_texts() const { return usage_texts_; }
  void setUsage_texts(const std::optional<QStringList>& v) { usage_texts_ = v; }
  const QString& bank_id_of_transfer_partner() const { return bank_id_of_transfer_partner_; }
  void setBank_id_of_transfer_partner(const QString& v) { bank_id_of_transfer_partner_ = v; }
  const QString& account_id_of_transfer_partner() const { return account_id_of_transfer_partner_; }
  void setAccount_id_of_transfer_partner(const QString& v) { account_id_of_transfer_partner_ = v; }
  const std::optional<QStringList>& names_of_transfer_partner() const { return names_of_transfer_partner_; }
  void setNames_of_transfer_partner(const std::optional<QStringList>& v) { names_of_transfer_partner_ = v; }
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
  const QString& sort_date() const { return valuta_date_; }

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
  QString opening_saldo_date_;
  QString closing_saldo_date_;
  QString valuta_date_;
  QString booking_date_;
  std::optional<kvp::Decimal> amount_;
  QString currency_;
  QString bank_id_;
  QString account_id_;
  QString booking_text_;
  QString primanota_;
  std::optional<QStringList> usage_texts_;
  QString bank_id_of_transfer_partner_;
  QString account_id_of_transfer_partner_;
  std::optional<QStringList> names_of_transfer_partner_;
  QByteArray data61_;
  QByteArray data86_;
  std::unique_ptr<QMap<QString, QByteArray>> otherData_;
  std::optional<QMap<QString, QString>> sepa_data_;
  qint64 indexPositionAtDay_ = -1;
  bool is_storno_ = false;
};
