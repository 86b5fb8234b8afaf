#pragma once

#include "Decimal.h"

#include <QtCore/QString>

#include <optional>

// One opening or closing balance of a statement day ("60F", "60M", "62F", "62M"), or a record
// of type "COUNT" that only carries the number of statement lines of a day. Dates stay the
// statement's YYMMDD texts. A plain value; not thread-safe.
class KvMT940Balance {
 public:
  KvMT940Balance() = default;

  const QString& mt940_type() const { return mt940_type_; }
  void setMt940_type(const QString& type) { mt940_type_ = type; }
  // Signed: negative for a debit balance; none when the amount could not be read.
  const std::optional<kvp::Decimal>& amount() const { return amount_; }
  void setAmount(const std::optional<kvp::Decimal>& amount) { amount_ = amount; }
  const QString& date() const { return date_; }
  void setDate(const QString& date) { date_ = date; }
  const QString& currency() const { return currency_; }
  void setCurrency(const QString& currency) { currency_ = currency; }
  const QString& bankIDorSWIFTcode() const { return bankIDorSWIFTcode_; }
  void setBankIDorSWIFTcode(const QString& bank) { bankIDorSWIFTcode_ = bank; }
  const QString& accountIDorIBAN() const { return accountIDorIBAN_; }
  void setAccountIDorIBAN(const QString& account) { accountIDorIBAN_ = account; }
  // -1 when unknown.
  qint64 countOfTransactions() const { return countOfTransactions_; }
  void setCountOfTransactions(qint64 count) { countOfTransactions_ = count; }

  // A one-line debug text.
  QString description() const;

 private:
  QString mt940_type_;
  std::optional<kvp::Decimal> amount_;
  QString date_;
  QString currency_;
  QString bankIDorSWIFTcode_;
  QString accountIDorIBAN_;
  qint64 countOfTransactions_ = -1;
};
